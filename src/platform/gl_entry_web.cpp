// The GL and GLU entry points of the web build: the show's OpenGL 1.1 calls land in the fixed-
// function layer, which draws with WebGL. Names the layer does not define stay WebGL's own.
#include <GL/gl.h>
#include <GL/glu.h>

#include "platform/gl_fixed_function.h"

extern "C" {
// Gives the linker plain C functions under the GL and GLU names, so drawing code written for
// desktop GL builds for the web without edits. Calls go straight to their ffgl counterparts, with
// no checks and no state kept here; whatever one call leaves for the next, such as the current
// matrix or a binding, is held behind ffgl. The two texture environment setters are the exception
// and do nothing. Signatures have to agree with the GL headers, because C linkage allows no
// overloads.
void glEnable(GLenum cap) {
    ffgl::Enable(cap);
}
void glDisable(GLenum cap) {
    ffgl::Disable(cap);
}
GLboolean glIsEnabled(GLenum cap) {
    return ffgl::IsEnabled(cap);
}
void glBlendFunc(GLenum source, GLenum destination) {
    ffgl::BlendFunc(source, destination);
}
void glDepthFunc(GLenum func) {
    ffgl::DepthFunc(func);
}
void glDepthMask(GLboolean flag) {
    ffgl::DepthMask(flag);
}
void glCullFace(GLenum mode) {
    ffgl::CullFace(mode);
}
void glFrontFace(GLenum mode) {
    ffgl::FrontFace(mode);
}
void glColorMask(GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha) {
    ffgl::ColorMask(red, green, blue, alpha);
}
void glPolygonOffset(GLfloat factor, GLfloat units) {
    ffgl::PolygonOffset(factor, units);
}
void glViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    ffgl::Viewport(x, y, width, height);
}
void glScissor(GLint x, GLint y, GLsizei width, GLsizei height) {
    ffgl::Scissor(x, y, width, height);
}
void glClearColor(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
    ffgl::ClearColor(red, green, blue, alpha);
}
// Takes a double as desktop GL does, where the embedded profiles have a float variant under
// another name.
void glClearDepth(GLdouble depth) {
    ffgl::ClearDepth(depth);
}
void glClear(GLbitfield mask) {
    ffgl::Clear(mask);
}
// WebGL has no shade model of its own, so this state has meaning only to the layer.
void glShadeModel(GLenum mode) {
    ffgl::ShadeModel(mode);
}
void glHint(GLenum target, GLenum mode) {
    ffgl::Hint(target, mode);
}
void glFogf(GLenum name, GLfloat value) {
    ffgl::Fogf(name, value);
}
void glFogi(GLenum name, GLint value) {
    ffgl::Fogi(name, value);
}
// The fog colour needs four floats, so it can be set only through this pointer form; the scalar
// forms above carry single values such as the density.
void glFogfv(GLenum name, const GLfloat* values) {
    ffgl::Fogfv(name, values);
}
// Pushes and pops have to balance. Server state saved here and client state saved by
// glPushClientAttrib sit on separate stacks, so neither pop restores what the other saved.
void glPushAttrib(GLbitfield mask) {
    ffgl::PushAttrib(mask);
}
void glPopAttrib() {
    ffgl::PopAttrib();
}
void glPushClientAttrib(GLbitfield mask) {
    ffgl::PushClientAttrib(mask);
}
void glPopClientAttrib() {
    ffgl::PopClientAttrib();
}
void glPixelStorei(GLenum name, GLint value) {
    ffgl::PixelStorei(name, value);
}
void glPixelTransferf(GLenum name, GLfloat value) {
    ffgl::PixelTransferf(name, value);
}
void glPixelTransferi(GLenum name, GLint value) {
    ffgl::PixelTransferi(name, value);
}
void glFlush() {
    ffgl::Flush();
}
void glFinish() {
    ffgl::Finish();
}
// The error comes from the layer, so callers see its answer and not one fetched from WebGL here.
GLenum glGetError() {
    return ffgl::GetError();
}
// No length is passed, so the caller's array has to fit the name asked for: 16 values for a
// matrix, 4 for the viewport or a colour.
void glGetFloatv(GLenum name, GLfloat* values) {
    ffgl::GetFloatv(name, values);
}
void glGetIntegerv(GLenum name, GLint* values) {
    ffgl::GetIntegerv(name, values);
}
void glGetDoublev(GLenum name, GLdouble* values) {
    ffgl::GetDoublev(name, values);
}
const GLubyte* glGetString(GLenum name) {
    return ffgl::GetString(name);
}
void glDrawBuffer(GLenum mode) {
    ffgl::DrawBuffer(mode);
}
void glReadBuffer(GLenum mode) {
    ffgl::ReadBuffer(mode);
}
// Selects the stack that the load, multiply, push, pop and projection calls below act on, so it
// has to come before them.
void glMatrixMode(GLenum mode) {
    ffgl::MatrixMode(mode);
}
void glLoadIdentity() {
    ffgl::LoadIdentity();
}
// Matrices are column-major: the translation sits in m[12], m[13] and m[14]. Matrix4 in the scene
// importer is row-major, so its values would need transposing first.
void glLoadMatrixf(const GLfloat* m) {
    ffgl::LoadMatrixf(m);
}
void glLoadMatrixd(const GLdouble* m) {
    ffgl::LoadMatrixd(m);
}
// GL multiplies on the right, so the transform issued last reaches the vertices first: translate
// then rotate turns an object about its own origin before moving it.
void glMultMatrixf(const GLfloat* m) {
    ffgl::MultMatrixf(m);
}
void glMultMatrixd(const GLdouble* m) {
    ffgl::MultMatrixd(m);
}
void glPushMatrix() {
    ffgl::PushMatrix();
}
void glPopMatrix() {
    ffgl::PopMatrix();
}
void glTranslatef(GLfloat x, GLfloat y, GLfloat z) {
    ffgl::Translatef(x, y, z);
}
void glTranslated(GLdouble x, GLdouble y, GLdouble z) {
    ffgl::Translated(x, y, z);
}
// The angle is in degrees, counter-clockwise when the axis points at the viewer.
void glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
    ffgl::Rotatef(angle, x, y, z);
}
void glRotated(GLdouble angle, GLdouble x, GLdouble y, GLdouble z) {
    ffgl::Rotated(angle, x, y, z);
}
void glScalef(GLfloat x, GLfloat y, GLfloat z) {
    ffgl::Scalef(x, y, z);
}
void glScaled(GLdouble x, GLdouble y, GLdouble z) {
    ffgl::Scaled(x, y, z);
}
void glOrtho(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble near,
             GLdouble far) {
    ffgl::Ortho(left, right, bottom, top, near, far);
}
// Both distances have to be positive here, whereas glOrtho also accepts zero or negative ones.
void glFrustum(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble near,
               GLdouble far) {
    ffgl::Frustum(left, right, bottom, top, near, far);
}
// The angle is the full vertical one, in degrees: 90 with near 1 puts the top edge at 1, and an
// aspect of 2 then puts the right edge at 2.
void gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble near, GLdouble far) {
    ffgl::Perspective(fovy, aspect, near, far);
}
// The up vector must not be parallel to the line from eye to centre, or no sideways axis can be
// derived.
void gluLookAt(GLdouble eyeX, GLdouble eyeY, GLdouble eyeZ, GLdouble centreX, GLdouble centreY,
               GLdouble centreZ, GLdouble upX, GLdouble upY, GLdouble upZ) {
    ffgl::LookAt(eyeX, eyeY, eyeZ, centreX, centreY, centreZ, upX, upY, upZ);
}
// In GLU terms this is glOrtho with near -1 and far 1, which suits flat drawing at z = 0.
void gluOrtho2D(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top) {
    ffgl::Ortho2D(left, right, bottom, top);
}
// WebGL has no immediate mode. Vertices count only between this call and glEnd, and each takes the
// colour, texture coordinate and normal current when it is issued, so those have to be set before
// the vertex.
void glBegin(GLenum mode) {
    ffgl::Begin(mode);
}
void glEnd() {
    ffgl::End();
}
// The two-component forms mean z = 0.
void glVertex2f(GLfloat x, GLfloat y) {
    ffgl::Vertex2f(x, y);
}
void glVertex2i(GLint x, GLint y) {
    ffgl::Vertex2i(x, y);
}
void glVertex2d(GLdouble x, GLdouble y) {
    ffgl::Vertex2d(x, y);
}
void glVertex3f(GLfloat x, GLfloat y, GLfloat z) {
    ffgl::Vertex3f(x, y, z);
}
void glVertex3d(GLdouble x, GLdouble y, GLdouble z) {
    ffgl::Vertex3d(x, y, z);
}
void glVertex3fv(const GLfloat* v) {
    ffgl::Vertex3fv(v);
}
void glVertex3dv(const GLdouble* v) {
    ffgl::Vertex3dv(v);
}
// The three-component colours also reset alpha to 1, so a translucent colour set earlier does not
// carry over.
void glColor3f(GLfloat r, GLfloat g, GLfloat b) {
    ffgl::Color3f(r, g, b);
}
void glColor3d(GLdouble r, GLdouble g, GLdouble b) {
    ffgl::Color3d(r, g, b);
}
// Bytes span the full range, 255 standing for 1.0; passing 1 here gives almost black.
void glColor3ub(GLubyte r, GLubyte g, GLubyte b) {
    ffgl::Color3ub(r, g, b);
}
void glColor3fv(const GLfloat* v) {
    ffgl::Color3fv(v);
}
void glColor4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
    ffgl::Color4f(r, g, b, a);
}
void glColor4d(GLdouble r, GLdouble g, GLdouble b, GLdouble a) {
    ffgl::Color4d(r, g, b, a);
}
void glColor4ub(GLubyte r, GLubyte g, GLubyte b, GLubyte a) {
    ffgl::Color4ub(r, g, b, a);
}
void glColor4fv(const GLfloat* v) {
    ffgl::Color4fv(v);
}
void glTexCoord2f(GLfloat s, GLfloat t) {
    ffgl::TexCoord2f(s, t);
}
void glTexCoord2d(GLdouble s, GLdouble t) {
    ffgl::TexCoord2d(s, t);
}
void glTexCoord2fv(const GLfloat* v) {
    ffgl::TexCoord2fv(v);
}
void glNormal3f(GLfloat x, GLfloat y, GLfloat z) {
    ffgl::Normal3f(x, y, z);
}
void glNormal3d(GLdouble x, GLdouble y, GLdouble z) {
    ffgl::Normal3d(x, y, z);
}
void glEnableClientState(GLenum array) {
    ffgl::EnableClientState(array);
}
void glDisableClientState(GLenum array) {
    ffgl::DisableClientState(array);
}
// A stride of 0 means tightly packed, so three floats advance 12 bytes. GL reads client arrays at
// draw time, so the memory has to stay alive and in place until glDrawArrays returns.
void glVertexPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) {
    ffgl::VertexPointer(size, type, stride, pointer);
}
void glColorPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) {
    ffgl::ColorPointer(size, type, stride, pointer);
}
void glTexCoordPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) {
    ffgl::TexCoordPointer(size, type, stride, pointer);
}
// Both first and count are in vertices, not bytes or primitives.
void glDrawArrays(GLenum mode, GLint first, GLsizei count) {
    ffgl::DrawArrays(mode, first, count);
}
// Returns the first of range consecutive names, or 0 when none could be reserved.
GLuint glGenLists(GLsizei range) {
    return ffgl::GenLists(range);
}
void glDeleteLists(GLuint list, GLsizei range) {
    ffgl::DeleteLists(list, range);
}
void glNewList(GLuint list, GLenum mode) {
    ffgl::NewList(list, mode);
}
void glEndList() {
    ffgl::EndList();
}
void glCallList(GLuint list) {
    ffgl::CallList(list);
}
// The list base is added to each entry: with a base of 1000, the byte 65 calls list 1065. That
// lets a text string serve as the array of lists.
void glCallLists(GLsizei n, GLenum type, const void* lists) {
    ffgl::CallLists(n, type, lists);
}
void glListBase(GLuint base) {
    ffgl::ListBase(base);
}
void glGenTextures(GLsizei n, GLuint* textures) {
    ffgl::GenTextures(n, textures);
}
void glDeleteTextures(GLsizei n, const GLuint* textures) {
    ffgl::DeleteTextures(n, textures);
}
void glBindTexture(GLenum target, GLuint texture) {
    ffgl::BindTexture(target, texture);
}
void glTexParameteri(GLenum target, GLenum name, GLint value) {
    ffgl::TexParameteri(target, name, value);
}
void glTexParameterf(GLenum target, GLenum name, GLfloat value) {
    ffgl::TexParameterf(target, name, value);
}
// The layer always modulates the texture by the colour, as GL's default environment does. The
// combiner environments are set only where the context lists their extension, which no WebGL
// context does.
void glTexEnvi(GLenum, GLenum, GLint) {}
// The values pointer is not read.
void glTexEnvfv(GLenum, GLenum, const GLfloat*) {}
// A null pixels pointer reserves storage with undefined contents, as for a texture filled later by
// glCopyTexSubImage2D. Otherwise rows are read with the alignment set through glPixelStorei, 4
// bytes by default, so a 3-pixel RGB row occupies 12 bytes and not 9.
void glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                  GLint border, GLenum format, GLenum type, const void* pixels) {
    ffgl::TexImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
}
void glTexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height,
                     GLenum format, GLenum type, const void* pixels) {
    ffgl::TexSubImage2D(target, level, x, y, width, height, format, type, pixels);
}
// Copies from the framebuffer being read into an existing texture level; x and y address the
// texture, sourceX and sourceY the framebuffer's lower-left corner.
void glCopyTexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLint sourceX, GLint sourceY,
                         GLsizei width, GLsizei height) {
    ffgl::CopyTexSubImage2D(target, level, x, y, sourceX, sourceY, width, height);
}
// Rows arrive bottom first and are padded to the pack alignment, which the caller's buffer has to
// allow for.
void glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                  void* pixels) {
    ffgl::ReadPixels(x, y, width, height, format, type, pixels);
}
void glGenFramebuffers(GLsizei n, GLuint* framebuffers) {
    ffgl::GenFramebuffers(n, framebuffers);
}
void glDeleteFramebuffers(GLsizei n, const GLuint* framebuffers) {
    ffgl::DeleteFramebuffers(n, framebuffers);
}
// Binding 0 returns drawing to the default framebuffer.
void glBindFramebuffer(GLenum target, GLuint framebuffer) {
    ffgl::BindFramebuffer(target, framebuffer);
}
// Worth asking after the attachments are made and before drawing, since an incomplete framebuffer
// cannot be rendered to.
GLenum glCheckFramebufferStatus(GLenum target) {
    return ffgl::CheckFramebufferStatus(target);
}
void glFramebufferRenderbuffer(GLenum target, GLenum attachment, GLenum renderbufferTarget,
                               GLuint renderbuffer) {
    ffgl::FramebufferRenderbuffer(target, attachment, renderbufferTarget, renderbuffer);
}
void glGenRenderbuffers(GLsizei n, GLuint* renderbuffers) {
    ffgl::GenRenderbuffers(n, renderbuffers);
}
void glDeleteRenderbuffers(GLsizei n, const GLuint* renderbuffers) {
    ffgl::DeleteRenderbuffers(n, renderbuffers);
}
void glBindRenderbuffer(GLenum target, GLuint renderbuffer) {
    ffgl::BindRenderbuffer(target, renderbuffer);
}
// Acts on the renderbuffer currently bound, so glBindRenderbuffer has to come first.
void glRenderbufferStorage(GLenum target, GLenum format, GLsizei width, GLsizei height) {
    ffgl::RenderbufferStorage(target, format, width, height);
}
}  // extern "C"
