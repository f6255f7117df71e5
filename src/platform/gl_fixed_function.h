// The OpenGL 1.1 subset the show draws with, on top of the programmable GL of WebGL 2 (and of
// any desktop GL 2.1 or later): immediate mode into vertex buffers, the matrix, attribute and
// client-attribute stacks, display lists, fog, texturing with the texture matrix, read-back in
// RGB, and several virtual contexts on one real one. Functions carry the GL signatures (the web
// build's gl* symbols forward to them), so a test can draw the same scene through this layer
// and through a driver's own fixed-function pipeline.
#pragma once
#include <GL/gl.h>

namespace ffgl {

// --- the real GL underneath
using ProcLookup = void* (*)(const char* name);
// Resolves the programmable GL entry points, builds the shader and buffers in the current real
// context and starts virtual context 0 (the window's). False when something is missing.
bool Init(ProcLookup lookup);
void Shutdown();             // releases the shader and buffers (the real context stays)
int CreateVirtualContext();  // another context's state, sharing objects; -1 when none is left
void MakeVirtualCurrent(int context);  // switches every piece of per-context state
int CurrentVirtualContext();
void* ProcAddress(const char* name);  // this layer's function of that GL name, null when none
// For a program that also draws with the real GL's own pipeline (the comparison tests): Suspend
// leaves no program, buffers or attribute arrays bound; Resume binds them again and resends all
// state on the next draw, whatever the other drawing changed.
void Suspend();
void Resume();

// --- state
void Enable(GLenum cap);
void Disable(GLenum cap);
GLboolean IsEnabled(GLenum cap);
void BlendFunc(GLenum source, GLenum destination);
void DepthFunc(GLenum func);
void DepthMask(GLboolean flag);
void CullFace(GLenum mode);
void FrontFace(GLenum mode);
void ColorMask(GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha);
void PolygonOffset(GLfloat factor, GLfloat units);
void Viewport(GLint x, GLint y, GLsizei width, GLsizei height);
void Scissor(GLint x, GLint y, GLsizei width, GLsizei height);
void ClearColor(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha);
void ClearDepth(GLdouble depth);
void Clear(GLbitfield mask);
void ShadeModel(GLenum mode);
void Hint(GLenum target, GLenum mode);
void Fogf(GLenum name, GLfloat value);
void Fogi(GLenum name, GLint value);
void Fogfv(GLenum name, const GLfloat* values);
void PushAttrib(GLbitfield mask);  // every group is saved whatever the mask
void PopAttrib();
void PushClientAttrib(GLbitfield mask);
void PopClientAttrib();
void PixelStorei(GLenum name, GLint value);
void PixelTransferf(GLenum name, GLfloat value);  // only the identity transfer is supported
void PixelTransferi(GLenum name, GLint value);
void Flush();
void Finish();
GLenum GetError();
void GetFloatv(GLenum name, GLfloat* values);
void GetIntegerv(GLenum name, GLint* values);
void GetDoublev(GLenum name, GLdouble* values);
const GLubyte* GetString(GLenum name);
void DrawBuffer(GLenum mode);
void ReadBuffer(GLenum mode);

// --- matrices
void MatrixMode(GLenum mode);
void LoadIdentity();
void LoadMatrixf(const GLfloat* m);
void LoadMatrixd(const GLdouble* m);
void MultMatrixf(const GLfloat* m);
void MultMatrixd(const GLdouble* m);
void PushMatrix();
void PopMatrix();
void Translatef(GLfloat x, GLfloat y, GLfloat z);
void Translated(GLdouble x, GLdouble y, GLdouble z);
void Rotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z);
void Rotated(GLdouble angle, GLdouble x, GLdouble y, GLdouble z);
void Scalef(GLfloat x, GLfloat y, GLfloat z);
void Scaled(GLdouble x, GLdouble y, GLdouble z);
void Ortho(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble near,
           GLdouble far);
void Frustum(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble near,
             GLdouble far);
void Perspective(GLdouble fovy, GLdouble aspect, GLdouble near, GLdouble far);  // gluPerspective
void LookAt(GLdouble eyeX, GLdouble eyeY, GLdouble eyeZ, GLdouble centreX, GLdouble centreY,
            GLdouble centreZ, GLdouble upX, GLdouble upY, GLdouble upZ);     // gluLookAt
void Ortho2D(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top);  // gluOrtho2D

// --- immediate mode
void Begin(GLenum mode);
void End();
void Vertex2f(GLfloat x, GLfloat y);
void Vertex2i(GLint x, GLint y);
void Vertex2d(GLdouble x, GLdouble y);
void Vertex3f(GLfloat x, GLfloat y, GLfloat z);
void Vertex3d(GLdouble x, GLdouble y, GLdouble z);
void Vertex3fv(const GLfloat* v);
void Vertex3dv(const GLdouble* v);
void Color3f(GLfloat r, GLfloat g, GLfloat b);
void Color3d(GLdouble r, GLdouble g, GLdouble b);
void Color3ub(GLubyte r, GLubyte g, GLubyte b);
void Color3fv(const GLfloat* v);
void Color4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a);
void Color4d(GLdouble r, GLdouble g, GLdouble b, GLdouble a);
void Color4ub(GLubyte r, GLubyte g, GLubyte b, GLubyte a);
void Color4fv(const GLfloat* v);
void TexCoord2f(GLfloat s, GLfloat t);
void TexCoord2d(GLdouble s, GLdouble t);
void TexCoord2fv(const GLfloat* v);
void Normal3f(GLfloat x, GLfloat y, GLfloat z);  // kept for lists; lighting is not supported
void Normal3d(GLdouble x, GLdouble y, GLdouble z);

// --- vertex arrays (read from client memory at draw time)
void EnableClientState(GLenum array);
void DisableClientState(GLenum array);
void VertexPointer(GLint size, GLenum type, GLsizei stride, const void* pointer);
void ColorPointer(GLint size, GLenum type, GLsizei stride, const void* pointer);
void TexCoordPointer(GLint size, GLenum type, GLsizei stride, const void* pointer);
void DrawArrays(GLenum mode, GLint first, GLsizei count);

// --- display lists (immediate mode, colours, matrices and binds are recorded)
GLuint GenLists(GLsizei range);
void DeleteLists(GLuint list, GLsizei range);
void NewList(GLuint list, GLenum mode);
void EndList();
void CallList(GLuint list);
void CallLists(GLsizei n, GLenum type, const void* lists);
void ListBase(GLuint base);

// --- textures
void GenTextures(GLsizei n, GLuint* textures);
void DeleteTextures(GLsizei n, const GLuint* textures);
void BindTexture(GLenum target, GLuint texture);
void TexParameteri(GLenum target, GLenum name, GLint value);  // GL_GENERATE_MIPMAP included
void TexParameterf(GLenum target, GLenum name, GLfloat value);
void TexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                GLint border, GLenum format, GLenum type, const void* pixels);
void TexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height,
                   GLenum format, GLenum type, const void* pixels);
void CopyTexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLint sourceX, GLint sourceY,
                       GLsizei width, GLsizei height);
void ReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                void* pixels);  // GL_RGB and GL_RGBA in unsigned bytes

// --- framebuffer objects (the binding belongs to the virtual context)
void GenFramebuffers(GLsizei n, GLuint* framebuffers);
void DeleteFramebuffers(GLsizei n, const GLuint* framebuffers);
void BindFramebuffer(GLenum target, GLuint framebuffer);
GLenum CheckFramebufferStatus(GLenum target);
void FramebufferRenderbuffer(GLenum target, GLenum attachment, GLenum renderbufferTarget,
                             GLuint renderbuffer);
void GenRenderbuffers(GLsizei n, GLuint* renderbuffers);
void DeleteRenderbuffers(GLsizei n, const GLuint* renderbuffers);
void BindRenderbuffer(GLenum target, GLuint renderbuffer);
void RenderbufferStorage(GLenum target, GLenum format, GLsizei width, GLsizei height);

}  // namespace ffgl
