// The web build's fixed-function layer against Mesa's own fixed-function pipeline: each scene is
// drawn once through Mesa's GL 1.1 calls and once through the layer (which draws with shaders on
// the same context), and the two pictures must agree pixel for pixel within a small tolerance.
#include "fixed_function/gl_fixed_function.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/gl_window.h"

namespace {

constexpr int kSide = 96;  // the window's drawable, square

// The GL calls the scenes make, bound either to Mesa or to the layer.
struct Api {
    void (*Enable)(GLenum);
    void (*Disable)(GLenum);
    void (*BlendFunc)(GLenum, GLenum);
    void (*BlendEquation)(GLenum);
    void (*DepthFunc)(GLenum);
    void (*CullFace)(GLenum);
    void (*Viewport)(GLint, GLint, GLsizei, GLsizei);
    void (*Scissor)(GLint, GLint, GLsizei, GLsizei);
    void (*ClearColor)(GLfloat, GLfloat, GLfloat, GLfloat);
    void (*Clear)(GLbitfield);
    void (*ColorMask)(GLboolean, GLboolean, GLboolean, GLboolean);
    void (*PushAttrib)(GLbitfield);
    void (*PopAttrib)();
    void (*PushClientAttrib)(GLbitfield);
    void (*PopClientAttrib)();
    void (*Fogi)(GLenum, GLint);
    void (*Fogf)(GLenum, GLfloat);
    void (*Fogfv)(GLenum, const GLfloat*);
    void (*MatrixMode)(GLenum);
    void (*LoadIdentity)();
    void (*PushMatrix)();
    void (*PopMatrix)();
    void (*Translatef)(GLfloat, GLfloat, GLfloat);
    void (*Rotatef)(GLfloat, GLfloat, GLfloat, GLfloat);
    void (*Scalef)(GLfloat, GLfloat, GLfloat);
    void (*Perspective)(GLdouble, GLdouble, GLdouble, GLdouble);
    void (*LookAt)(GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble,
                   GLdouble);
    void (*Begin)(GLenum);
    void (*End)();
    void (*Vertex3f)(GLfloat, GLfloat, GLfloat);
    void (*Color3f)(GLfloat, GLfloat, GLfloat);
    void (*Color4f)(GLfloat, GLfloat, GLfloat, GLfloat);
    void (*TexCoord2f)(GLfloat, GLfloat);
    GLuint (*GenLists)(GLsizei);
    void (*NewList)(GLuint, GLenum);
    void (*EndList)();
    void (*CallList)(GLuint);
    void (*EnableClientState)(GLenum);
    void (*DisableClientState)(GLenum);
    void (*VertexPointer)(GLint, GLenum, GLsizei, const void*);
    void (*ColorPointer)(GLint, GLenum, GLsizei, const void*);
    void (*DrawArrays)(GLenum, GLint, GLsizei);
    void (*GenTextures)(GLsizei, GLuint*);
    void (*DeleteTextures)(GLsizei, const GLuint*);
    void (*BindTexture)(GLenum, GLuint);
    void (*TexParameteri)(GLenum, GLenum, GLint);
    void (*TexParameterfv)(GLenum, GLenum, const GLfloat*);
    void (*TexEnvi)(GLenum, GLenum, GLint);
    void (*TexEnvfv)(GLenum, GLenum, const GLfloat*);
    void (*TexImage2D)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*);
    void (*CopyTexSubImage2D)(GLenum, GLint, GLint, GLint, GLint, GLint, GLsizei, GLsizei);
    void (*PixelStorei)(GLenum, GLint);
    void (*ReadPixels)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*);
    void (*GetFloatv)(GLenum, GLfloat*);
    void (*ActiveTexture)(GLenum);
    void (*MultiTexCoord2fv)(GLenum, const GLfloat*);
    void (*Finish)();
};

const Api kMesa = {
    glEnable,
    glDisable,
    glBlendFunc,
    glBlendEquation,
    glDepthFunc,
    glCullFace,
    glViewport,
    glScissor,
    glClearColor,
    glClear,
    glColorMask,
    glPushAttrib,
    glPopAttrib,
    glPushClientAttrib,
    glPopClientAttrib,
    glFogi,
    glFogf,
    glFogfv,
    glMatrixMode,
    glLoadIdentity,
    glPushMatrix,
    glPopMatrix,
    glTranslatef,
    glRotatef,
    glScalef,
    gluPerspective,
    gluLookAt,
    glBegin,
    glEnd,
    glVertex3f,
    glColor3f,
    glColor4f,
    glTexCoord2f,
    glGenLists,
    glNewList,
    glEndList,
    glCallList,
    glEnableClientState,
    glDisableClientState,
    glVertexPointer,
    glColorPointer,
    glDrawArrays,
    glGenTextures,
    glDeleteTextures,
    glBindTexture,
    glTexParameteri,
    glTexParameterfv,
    glTexEnvi,
    glTexEnvfv,
    glTexImage2D,
    glCopyTexSubImage2D,
    glPixelStorei,
    glReadPixels,
    glGetFloatv,
    glActiveTexture,
    glMultiTexCoord2fv,
    glFinish,
};

const Api kLayer = {
    ffgl::Enable,
    ffgl::Disable,
    ffgl::BlendFunc,
    ffgl::BlendEquation,
    ffgl::DepthFunc,
    ffgl::CullFace,
    ffgl::Viewport,
    ffgl::Scissor,
    ffgl::ClearColor,
    ffgl::Clear,
    ffgl::ColorMask,
    ffgl::PushAttrib,
    ffgl::PopAttrib,
    ffgl::PushClientAttrib,
    ffgl::PopClientAttrib,
    ffgl::Fogi,
    ffgl::Fogf,
    ffgl::Fogfv,
    ffgl::MatrixMode,
    ffgl::LoadIdentity,
    ffgl::PushMatrix,
    ffgl::PopMatrix,
    ffgl::Translatef,
    ffgl::Rotatef,
    ffgl::Scalef,
    ffgl::Perspective,
    ffgl::LookAt,
    ffgl::Begin,
    ffgl::End,
    ffgl::Vertex3f,
    ffgl::Color3f,
    ffgl::Color4f,
    ffgl::TexCoord2f,
    ffgl::GenLists,
    ffgl::NewList,
    ffgl::EndList,
    ffgl::CallList,
    ffgl::EnableClientState,
    ffgl::DisableClientState,
    ffgl::VertexPointer,
    ffgl::ColorPointer,
    ffgl::DrawArrays,
    ffgl::GenTextures,
    ffgl::DeleteTextures,
    ffgl::BindTexture,
    ffgl::TexParameteri,
    ffgl::TexParameterfv,
    ffgl::TexEnvi,
    ffgl::TexEnvfv,
    ffgl::TexImage2D,
    ffgl::CopyTexSubImage2D,
    ffgl::PixelStorei,
    ffgl::ReadPixels,
    ffgl::GetFloatv,
    ffgl::ActiveTexture,
    ffgl::MultiTexCoord2fv,
    ffgl::Finish,
};

// The state every scene starts from, set through the API under test.
void Defaults(const Api& gl) {
    for (GLenum cap : {GL_BLEND, GL_DEPTH_TEST, GL_CULL_FACE, GL_SCISSOR_TEST, GL_FOG,
                       GL_TEXTURE_2D, GL_LIGHTING, GL_DITHER})
        gl.Disable(cap);
    gl.BlendFunc(GL_ONE, GL_ZERO);
    gl.BlendEquation(GL_FUNC_ADD);
    gl.DepthFunc(GL_LESS);
    gl.CullFace(GL_BACK);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.Viewport(0, 0, kSide, kSide);
    gl.Scissor(0, 0, kSide, kSide);
    gl.ClearColor(0.1f, 0.1f, 0.2f, 1.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (GLenum mode : {GL_TEXTURE, GL_PROJECTION, GL_MODELVIEW}) {
        gl.MatrixMode(mode);
        gl.LoadIdentity();
    }
    gl.Color4f(1, 1, 1, 1);
    gl.TexCoord2f(0, 0);
    gl.BindTexture(GL_TEXTURE_2D, 0);
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

// A square of four coloured corners, z = 0, from -size to size. The corner colours vary
// linearly (opposite corners sum alike), since GL leaves open along which diagonal a quad is
// split, and Mesa takes either.
void ColourSquare(const Api& gl, float size, float alpha) {
    gl.Begin(GL_QUADS);
    gl.Color4f(0.9f, 0.2f, 0.1f, alpha);
    gl.Vertex3f(-size, -size, 0);
    gl.Color4f(0.1f, 0.8f, 0.2f, alpha);
    gl.Vertex3f(size, -size, 0);
    gl.Color4f(0.2f, 0.9f, 0.9f, alpha);
    gl.Vertex3f(size, size, 0);
    gl.Color4f(1.0f, 0.3f, 0.8f, alpha);
    gl.Vertex3f(-size, size, 0);
    gl.End();
}

// A perspective view down a ribbon of quads that runs away from the viewer.
void Corridor(const Api& gl) {
    gl.MatrixMode(GL_PROJECTION);
    gl.Perspective(60.0, 1.0, 0.1, 50.0);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LookAt(0.0, 0.6, 1.5, 0.0, 0.0, -4.0, 0.0, 1.0, 0.0);
    gl.Begin(GL_QUAD_STRIP);
    for (int i = 0; i <= 12; ++i) {
        const float z = -0.8f * i;
        gl.Color3f(0.9f, 0.5f + 0.04f * i, 0.3f);
        gl.Vertex3f(-1.0f, 0.0f, z);
        gl.Color3f(0.3f, 0.6f, 0.9f - 0.05f * i);
        gl.Vertex3f(1.0f, 0.0f, z);
    }
    gl.End();
}

// Quads whose colours do not vary linearly (one bright corner each): the picture shows along
// which diagonal each quad is split, which must be the diagonal Mesa splits it along.
void OneBrightCorner(const Api& gl, GLenum mode) {
    gl.Begin(mode);
    if (mode == GL_QUADS) {
        const float corners[4][2] = {{-0.9f, -0.9f}, {0.9f, -0.9f}, {0.9f, 0.9f}, {-0.9f, 0.9f}};
        for (int bright = 0; bright < 4; ++bright) {  // four small quads, each lit elsewhere
            const float x = bright % 2 ? 0.45f : -0.45f, y = bright / 2 ? 0.45f : -0.45f;
            for (int i = 0; i < 4; ++i) {
                const float c = i == bright ? 1.0f : 0.0f;
                gl.Color3f(c, c, 0.5f * c);
                gl.Vertex3f(x + 0.5f * corners[i][0], y + 0.5f * corners[i][1], 0);
            }
        }
    } else {  // two rows of a strip: the first lit at its second vertex, the next at its third
        for (int row = 0; row < 3; ++row) {
            const float y = -0.9f + 0.9f * row;
            gl.Color3f(0, 0, 0);
            gl.Vertex3f(-0.9f, y, 0);
            gl.Color3f(row == 0 ? 1.0f : 0.0f, 0.8f * (row == 0), 0);
            gl.Vertex3f(0.9f, y, 0);
        }
        gl.Color3f(0, 0, 0);
    }
    gl.End();
}

void FogScene(const Api& gl, GLenum mode) {
    const GLfloat colour[4] = {0.0f, 0.4f, 0.1f, 1.0f};
    gl.Fogi(GL_FOG_MODE, static_cast<GLint>(mode));
    gl.Fogfv(GL_FOG_COLOR, colour);
    gl.Fogf(GL_FOG_DENSITY, 0.35f);
    gl.Fogf(GL_FOG_START, 1.0f);
    gl.Fogf(GL_FOG_END, 7.0f);
    gl.Enable(GL_FOG);
    Corridor(gl);
}

void BlendScene(const Api& gl, GLenum source, GLenum destination) {
    ColourSquare(gl, 0.7f, 1.0f);
    gl.Enable(GL_BLEND);
    gl.BlendFunc(source, destination);
    gl.Rotatef(30.0f, 0, 0, 1);
    gl.Translatef(0.3f, 0.2f, 0.0f);
    gl.Begin(GL_QUADS);
    gl.Color4f(0.8f, 0.8f, 0.8f, 0.6f);
    gl.Vertex3f(-0.5f, -0.5f, 0);
    gl.Color4f(0.2f, 0.5f, 0.9f, 0.3f);
    gl.Vertex3f(0.5f, -0.5f, 0);
    gl.Vertex3f(0.5f, 0.5f, 0);  // the colour carries over to the next vertices
    gl.Color4f(0.8f, 0.8f, 0.8f, 0.6f);
    gl.Vertex3f(-0.5f, 0.5f, 0);
    gl.End();
}

// The blended quad taken away from what is under it, on white and on the square; after the pop
// the next quad adds again.
void SubtractScene(const Api& gl) {
    gl.ClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.PushAttrib(GL_COLOR_BUFFER_BIT);
    gl.BlendEquation(GL_FUNC_REVERSE_SUBTRACT);
    BlendScene(gl, GL_ONE, GL_ONE);
    gl.PopAttrib();
    gl.Translatef(-0.6f, -0.6f, 0.0f);
    gl.Scalef(0.5f, 0.5f, 1.0f);
    BlendScene(gl, GL_ONE, GL_ONE);
}

// State changed inside a push of the groups in `mask` must be gone after the pop, in the picture
// drawn afterwards, and state of the other groups must stay as it was changed.
void AttributeStackScene(const Api& gl, GLbitfield mask) {
    gl.Color3f(0.3f, 0.8f, 0.5f);
    gl.PushAttrib(mask);
    gl.Enable(GL_BLEND);
    gl.BlendFunc(GL_ONE, GL_ONE);
    gl.Enable(GL_SCISSOR_TEST);
    gl.Scissor(10, 10, 20, 20);
    gl.Viewport(0, 0, 40, 40);
    gl.Color3f(1.0f, 0.0f, 0.0f);
    gl.PopAttrib();
    gl.Begin(GL_QUADS);  // drawn in the colour, viewport and blending the pop left
    gl.Vertex3f(-0.6f, -0.6f, 0);
    gl.Vertex3f(0.6f, -0.6f, 0);
    gl.Vertex3f(0.6f, 0.6f, 0);
    gl.Vertex3f(-0.6f, 0.6f, 0);
    gl.End();
    gl.Disable(GL_BLEND);
    gl.Viewport(0, 0, kSide, kSide);
    gl.PushMatrix();
    gl.Scalef(0.3f, 0.3f, 1.0f);
    ColourSquare(gl, 1.0f, 1.0f);
    gl.PopMatrix();
    gl.Translatef(0.7f, 0.7f, 0.0f);
    ColourSquare(gl, 0.2f, 1.0f);
}

void DisplayListScene(const Api& gl) {
    const GLuint list = gl.GenLists(1);
    gl.NewList(list, GL_COMPILE);
    gl.Translatef(0.25f, 0.0f, 0.0f);
    gl.Begin(GL_QUAD_STRIP);
    gl.Color3f(0.9f, 0.2f, 0.6f);
    gl.Vertex3f(-0.2f, -0.8f, 0);
    gl.Vertex3f(0.0f, -0.8f, 0);
    gl.Color3f(0.2f, 0.9f, 0.6f);
    gl.Vertex3f(-0.2f, 0.8f, 0);
    gl.Vertex3f(0.0f, 0.8f, 0);
    gl.End();
    gl.EndList();
    gl.Translatef(-0.7f, 0.0f, 0.0f);
    for (int i = 0; i < 3; ++i) gl.CallList(list);  // each call moves the next one along
}

// `vertices` of quads from client arrays: positions of `positionSize` floats and RGB colours.
void QuadsFromArrays(const Api& gl, GLint positionSize, const GLfloat* positions,
                     const GLfloat* colours, GLsizei vertices) {
    gl.PushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    gl.EnableClientState(GL_VERTEX_ARRAY);
    gl.EnableClientState(GL_COLOR_ARRAY);
    gl.VertexPointer(positionSize, GL_FLOAT, 0, positions);
    gl.ColorPointer(3, GL_FLOAT, 0, colours);
    gl.DrawArrays(GL_QUADS, 0, vertices);
    gl.PopClientAttrib();
}

void VertexArrayScene(const Api& gl) {
    static const GLfloat positions[] = {-0.9f, -0.9f, 0,     -0.1f, -0.9f, 0,    -0.1f, -0.1f,
                                        0,     -0.9f, -0.1f, 0,     0.1f,  0.1f, 0,     0.9f,
                                        0.1f,  0,     0.9f,  0.9f,  0,     0.1f, 0.9f,  0};
    static const GLfloat colours[] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1,    1,    0,
                                      0, 1, 1, 1, 0, 1, 1, 1, 1, 0.5f, 0.5f, 0.5f};
    QuadsFromArrays(gl, 3, positions, colours, 8);
}

void DepthCullScene(const Api& gl) {
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(GL_LEQUAL);
    gl.Enable(GL_CULL_FACE);
    gl.Enable(GL_SCISSOR_TEST);
    gl.Scissor(8, 4, 80, 70);
    gl.MatrixMode(GL_PROJECTION);
    gl.Perspective(45.0, 1.0, 0.5, 10.0);
    gl.MatrixMode(GL_MODELVIEW);
    gl.Translatef(0, 0, -3);
    gl.Rotatef(35, 1, 1, 0);
    ColourSquare(gl, 0.8f, 1.0f);
    gl.Rotatef(90, 0, 1, 0);
    ColourSquare(gl, 0.6f, 1.0f);  // crosses the first one; half of it is behind
    gl.Rotatef(180, 0, 1, 0);
    gl.Color3f(1, 1, 1);
    gl.Begin(GL_QUADS);  // clockwise as seen: culled
    gl.Vertex3f(-0.3f, -0.3f, 0.5f);
    gl.Vertex3f(-0.3f, 0.3f, 0.5f);
    gl.Vertex3f(0.3f, 0.3f, 0.5f);
    gl.Vertex3f(0.3f, -0.3f, 0.5f);
    gl.End();
}

// A column of `rows` quads from `x` up, as one primitive of `mode` (a quad or triangle strip, or
// `vertices` taken from it), all facing the viewer.
void Column(const Api& gl, GLenum mode, float x, int vertices, float red, float width = 0.15f) {
    gl.Begin(mode);
    for (int i = 0; i < vertices; ++i) {
        gl.Color3f(red, 0.2f + 0.1f * i, 0.9f - 0.1f * i);
        gl.Vertex3f(x + width * static_cast<float>(i % 2), -0.9f + 0.3f * static_cast<float>(i / 2),
                    0);
    }
    gl.End();
}

// Primitives in a row under one state are drawn together by the layer: with culling on, a strip
// that follows one of odd length must keep its facing, and nothing joins across a change of
// blending or of the matrix.
void JoinedPrimitivesScene(const Api& gl) {
    gl.Enable(GL_CULL_FACE);
    Column(gl, GL_QUAD_STRIP, -0.9f, 6, 0.9f);
    Column(gl, GL_TRIANGLE_STRIP, -0.65f, 5, 0.6f);
    Column(gl, GL_QUAD_STRIP, -0.4f, 8, 0.3f);
    Column(gl, GL_QUAD_STRIP, -0.15f, 3, 0.5f);  // too short: nothing
    gl.Enable(GL_BLEND);
    gl.BlendFunc(GL_ONE, GL_ONE);
    Column(gl, GL_QUADS, 0.1f, 8, 0.4f);
    Column(gl, GL_QUADS, 0.1f, 6, 0.2f);  // over the last, added: the incomplete quad is left out
    gl.Disable(GL_BLEND);
    gl.Translatef(0.5f, 0.1f, 0.0f);
    Column(gl, GL_TRIANGLES, 0.0f, 7, 0.8f);
    gl.Translatef(0.2f, 0.0f, 0.0f);
    Column(gl, GL_TRIANGLES, 0.0f, 6, 0.1f);
    gl.Disable(GL_CULL_FACE);
}

// Triangle strips in a row, of odd and even lengths, under back-face culling: the layer joins
// them into one, and each must still face the viewer wherever the one before it ended.
void JoinedStripsScene(const Api& gl) {
    gl.Enable(GL_CULL_FACE);
    const int lengths[] = {5, 4, 7, 6, 3, 5};
    for (int i = 0; i < 6; ++i)
        Column(gl, GL_TRIANGLE_STRIP, -0.95f + 0.32f * i, lengths[i], 0.15f * i, 0.24f);
    gl.Disable(GL_CULL_FACE);
}

// Quad strips and quads in a row, under culling: the layer draws them together, a strip's quads
// by indices into the strip's own vertices, each quad round in GL's order; then positions with
// a w of their own, which the layer hands on only where one is not 1.
void QuadsAndStripsScene(const Api& gl) {
    gl.Enable(GL_CULL_FACE);
    Column(gl, GL_QUAD_STRIP, -0.95f, 8, 0.9f, 0.2f);
    Column(gl, GL_QUADS, -0.7f, 8, 0.7f, 0.2f);
    Column(gl, GL_QUAD_STRIP, -0.45f, 6, 0.5f, 0.2f);
    Column(gl, GL_QUAD_STRIP, -0.2f, 7, 0.3f, 0.2f);  // the odd vertex is left out
    Column(gl, GL_QUADS, 0.05f, 4, 0.1f, 0.2f);
    gl.Disable(GL_CULL_FACE);
    // at twice the size once divided by w: from x 0.3 to 0.9
    static const GLfloat halved[] = {0.15f, -0.45f, 0, 0.5f, 0.45f, -0.45f, 0, 0.5f,
                                     0.45f, 0.45f,  0, 0.5f, 0.15f, 0.45f,  0, 0.5f};
    static const GLfloat colours[] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 0};
    QuadsFromArrays(gl, 4, halved, colours, 4);
}

// A new RGB texture of `side` x `side`, bound, filtered linearly, its pixels undefined.
GLuint BoundLinearTexture(const Api& gl, int side) {
    GLuint texture = 0;
    gl.GenTextures(1, &texture);
    gl.BindTexture(GL_TEXTURE_2D, texture);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.TexImage2D(GL_TEXTURE_2D, 0, 3, side, side, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    return texture;
}

// Texture environment settings, {name, value} each.
template <size_t kCount>
void SetTexEnv(const Api& gl, const GLenum (&settings)[kCount][2]) {
    for (const auto& setting : settings)
        gl.TexEnvi(GL_TEXTURE_ENV, setting[0], static_cast<GLint>(setting[1]));
}

void TexturedQuad(const Api& gl, float half) {
    gl.Begin(GL_QUADS);
    gl.TexCoord2f(0, 0);
    gl.Vertex3f(-half, -half, 0);
    gl.TexCoord2f(1, 0);
    gl.Vertex3f(half, -half, 0);
    gl.TexCoord2f(1, 1);
    gl.Vertex3f(half, half, 0);
    gl.TexCoord2f(0, 1);
    gl.Vertex3f(-half, half, 0);
    gl.End();
}

// interpolate(1 - colour, white, texture) = 1 - colour x texture, in colour and in alpha.
void ComplementCombiners(const Api& gl) {
    static const GLfloat kWhite[4] = {1, 1, 1, 1};
    gl.TexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, kWhite);
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    const GLenum settings[][2] = {
        {GL_COMBINE_RGB, GL_INTERPOLATE},
        {GL_SOURCE0_RGB, GL_PRIMARY_COLOR},
        {GL_OPERAND0_RGB, GL_ONE_MINUS_SRC_COLOR},
        {GL_SOURCE1_RGB, GL_CONSTANT},
        {GL_OPERAND1_RGB, GL_SRC_COLOR},
        {GL_SOURCE2_RGB, GL_TEXTURE},
        {GL_OPERAND2_RGB, GL_SRC_COLOR},
        {GL_COMBINE_ALPHA, GL_INTERPOLATE},
        {GL_SOURCE0_ALPHA, GL_PRIMARY_COLOR},
        {GL_OPERAND0_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {GL_SOURCE1_ALPHA, GL_CONSTANT},
        {GL_OPERAND1_ALPHA, GL_SRC_ALPHA},
        {GL_SOURCE2_ALPHA, GL_TEXTURE},
        {GL_OPERAND2_ALPHA, GL_SRC_ALPHA},
    };
    SetTexEnv(gl, settings);
}

// How the copied picture is laid on the quad: through an affine texture matrix, through a
// perspective one (each fragment divides by its own q), or affinely and fogged. The projector
// turned about the vertical or the horizontal and flattened has a perspective row that only s
// or only t enters, and q = 1 where s or t is 0: the one row the matrix has that is not affine.
// Complement: the combiners give one minus colour x texture (an interpolation with a white
// constant), and after the pop a second, smaller quad is modulated again.
enum class TextureView { Affine, Projector, RowInS, RowInT, Fogged, Complement };

// Draws a picture, copies it into a texture, and draws the texture smaller, tilted and tinted,
// projected through the texture matrix as the show's projector pass does.
void TextureCopyScene(const Api& gl, TextureView view) {
    const GLuint texture = BoundLinearTexture(gl, 128);
    ColourSquare(gl, 0.8f, 1.0f);
    gl.CopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, kSide, kSide);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Enable(GL_TEXTURE_2D);
    gl.MatrixMode(GL_TEXTURE);
    gl.Translatef(0.1f, 0.05f, 0.0f);
    gl.Scalef(0.75f, 0.75f, 1.0f);
    if (view == TextureView::Projector) {
        // Turned away about the vertical: q grows across the quad from left to right.
        gl.Translatef(0.5f, 0.5f, 0.0f);
        gl.Scalef(0.5f, 0.5f, 1.0f);
        gl.Perspective(60.0, 1.0, 0.5, 10.0);
        gl.Translatef(0.0f, 0.0f, -2.0f);
        gl.Rotatef(35.0f, 0, 1, 0);
    }
    if (view == TextureView::RowInS || view == TextureView::RowInT) {
        gl.Translatef(0.5f, 0.5f, 0.0f);
        gl.Scalef(0.5f, 0.5f, 1.0f);
        gl.Perspective(60.0, 1.0, 0.5, 10.0);
        gl.Translatef(0.0f, 0.0f, -1.0f);  // q = 1 at the texture's origin
        if (view == TextureView::RowInS)
            gl.Rotatef(35.0f, 0, 1, 0);
        else
            gl.Rotatef(-35.0f, 1, 0, 0);
        gl.Scalef(1.0f, 1.0f, 0.0f);  // r is 0 anyway: the row's third entry, exactly 0
    }
    gl.MatrixMode(GL_MODELVIEW);
    if (view == TextureView::Fogged) {
        const GLfloat colour[4] = {0.1f, 0.3f, 0.6f, 1.0f};
        gl.Fogi(GL_FOG_MODE, GL_EXP);
        gl.Fogfv(GL_FOG_COLOR, colour);
        gl.Fogf(GL_FOG_DENSITY, 0.6f);
        gl.Enable(GL_FOG);
        gl.Translatef(0.0f, 0.0f, -0.8f);
    }
    gl.Rotatef(20.0f, 0, 0, 1);
    gl.Color3f(1.0f, 0.8f, 0.6f);
    if (view == TextureView::Complement) {
        gl.PushAttrib(GL_TEXTURE_BIT);
        ComplementCombiners(gl);
    }
    TexturedQuad(gl, 0.7f);
    if (view == TextureView::Complement) {
        gl.PopAttrib();
        TexturedQuad(gl, 0.3f);
    }
    gl.Disable(GL_TEXTURE_2D);
    gl.Disable(GL_FOG);
    gl.MatrixMode(GL_TEXTURE);
    gl.LoadIdentity();
    gl.MatrixMode(GL_MODELVIEW);
    gl.BindTexture(GL_TEXTURE_2D, 0);
    gl.DeleteTextures(1, &texture);
}

#ifndef GL_MODULATE_ADD_ATI
#define GL_MODULATE_ADD_ATI 0x8744
#endif

// A copied picture on three units at once, each over its own square of the quad and black
// outside it (clamped to a black border): unit 0 modulates, units 1 and 2 add theirs to it.
void ConcentricUnitsScene(const Api& gl) {
    const GLuint texture = BoundLinearTexture(gl, 32);
    gl.Viewport(0, 0, 32, 32);
    ColourSquare(gl, 1.0f, 1.0f);  // the texture's edge is not black: the border shows
    gl.CopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, 32, 32);
    gl.Viewport(0, 0, kSide, kSide);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    static const GLfloat kBlack[4] = {0, 0, 0, 0};
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
    gl.TexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, kBlack);
    gl.PushAttrib(GL_TEXTURE_BIT | GL_ENABLE_BIT);
    for (int unit = 0; unit < 3; ++unit) {
        gl.ActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
        gl.Enable(GL_TEXTURE_2D);
        gl.BindTexture(GL_TEXTURE_2D, texture);
        gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        const GLenum first[][2] = {{GL_COMBINE_RGB, GL_MODULATE},
                                   {GL_SOURCE0_RGB, GL_TEXTURE},
                                   {GL_SOURCE1_RGB, GL_PRIMARY_COLOR}};
        const GLenum later[][2] = {{GL_COMBINE_RGB, GL_MODULATE_ADD_ATI},
                                   {GL_SOURCE0_RGB, GL_TEXTURE},
                                   {GL_SOURCE1_RGB, GL_PREVIOUS},
                                   {GL_SOURCE2_RGB, GL_PRIMARY_COLOR},
                                   {GL_OPERAND2_RGB, GL_SRC_COLOR}};
        if (unit == 0)
            SetTexEnv(gl, first);
        else
            SetTexEnv(gl, later);
    }
    gl.Color3f(0.6f, 0.5f, 0.4f);
    gl.Begin(GL_QUADS);
    static const float kCorners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& corner : kCorners) {
        for (int unit = 0; unit < 3; ++unit) {
            const float stretch = 0.6f + 0.25f * unit;
            const GLfloat st[2] = {0.5f + stretch * corner[0], 0.5f + stretch * corner[1]};
            gl.MultiTexCoord2fv(static_cast<GLenum>(GL_TEXTURE0 + unit), st);
        }
        gl.Vertex3f(0.9f * corner[0], 0.9f * corner[1], 0.0f);
    }
    gl.End();
    gl.PopAttrib();
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, 0);
    gl.DeleteTextures(1, &texture);
}

struct SceneCase {
    const char* name;
    void (*draw)(const Api&);
};
// The test listing names the scene instead of dumping the record's bytes.
void PrintTo(const SceneCase& scene, std::ostream* out) {
    *out << scene.name;
}

const SceneCase kScenes[] = {
    {"fog_linear", [](const Api& gl) { FogScene(gl, GL_LINEAR); }},
    {"fog_exp", [](const Api& gl) { FogScene(gl, GL_EXP); }},
    {"fog_exp2", [](const Api& gl) { FogScene(gl, GL_EXP2); }},
    {"blend_add", [](const Api& gl) { BlendScene(gl, GL_ONE, GL_ONE); }},
    {"blend_alpha", [](const Api& gl) { BlendScene(gl, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); }},
    {"blend_alpha_add", [](const Api& gl) { BlendScene(gl, GL_SRC_ALPHA, GL_ONE); }},
    {"blend_invert", [](const Api& gl) { BlendScene(gl, GL_ONE_MINUS_DST_COLOR, GL_ZERO); }},
    {"blend_darken", [](const Api& gl) { BlendScene(gl, GL_ZERO, GL_ONE_MINUS_SRC_COLOR); }},
    {"blend_black", [](const Api& gl) { BlendScene(gl, GL_ZERO, GL_ZERO); }},
    {"blend_reverse_subtract", SubtractScene},
    {"quad_strip", Corridor},
    {"quads_split_as_mesa", [](const Api& gl) { OneBrightCorner(gl, GL_QUADS); }},
    {"quad_strip_split_as_mesa", [](const Api& gl) { OneBrightCorner(gl, GL_QUAD_STRIP); }},
    {"attribute_stack", [](const Api& gl) { AttributeStackScene(gl, GL_ALL_ATTRIB_BITS); }},
    {"attribute_groups",
     [](const Api& gl) { AttributeStackScene(gl, GL_TEXTURE_BIT | GL_SCISSOR_BIT); }},
    {"display_list", DisplayListScene},
    {"vertex_arrays", VertexArrayScene},
    {"depth_cull_scissor", DepthCullScene},
    {"joined_primitives", JoinedPrimitivesScene},
    {"joined_strips_culled", JoinedStripsScene},
    {"quads_and_strips_joined", QuadsAndStripsScene},
    {"texture_copy", [](const Api& gl) { TextureCopyScene(gl, TextureView::Affine); }},
    {"texture_projector", [](const Api& gl) { TextureCopyScene(gl, TextureView::Projector); }},
    {"texture_perspective_row_in_s",
     [](const Api& gl) { TextureCopyScene(gl, TextureView::RowInS); }},
    {"texture_perspective_row_in_t",
     [](const Api& gl) { TextureCopyScene(gl, TextureView::RowInT); }},
    {"texture_fogged", [](const Api& gl) { TextureCopyScene(gl, TextureView::Fogged); }},
    {"texture_complement", [](const Api& gl) { TextureCopyScene(gl, TextureView::Complement); }},
    {"texture_units_concentric", ConcentricUnitsScene},
};

std::vector<uint8_t> Draw(const Api& gl, void (*draw)(const Api&)) {
    Defaults(gl);
    draw(gl);
    gl.Finish();  // through the layer, it also draws what the layer has gathered
    std::vector<uint8_t> pixels(kSide * kSide * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

class FixedFunctionTest : public ::testing::TestWithParam<SceneCase> {
protected:
    static void SetUpTestSuite() {
        open = testgl::OpenHiddenGlWindow("fixed function", kSide, kSide);
        if (open) ready = ffgl::Init(platform::GetGLProcAddress);
    }
    static bool open, ready;
};
bool FixedFunctionTest::open = false;
bool FixedFunctionTest::ready = false;

TEST_P(FixedFunctionTest, DrawsAsMesaDoes) {
    if (!open) GTEST_SKIP() << "no display";
    ASSERT_TRUE(ready) << "the layer could not start on this context";
    const SceneCase& scene = GetParam();
    ffgl::Suspend();
    const std::vector<uint8_t> mesa = Draw(kMesa, scene.draw);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    ffgl::Resume();
    const std::vector<uint8_t> layer = Draw(kLayer, scene.draw);
    ASSERT_EQ(ffgl::GetError(), static_cast<GLenum>(GL_NO_ERROR));
    ffgl::Suspend();

    // Something was drawn: the scene covers part of the background.
    int drawn = 0, far = 0;
    double total = 0;
    for (size_t i = 0; i < mesa.size(); i += 4) {
        if (std::abs(mesa[i] - 26) > 4 || std::abs(mesa[i + 1] - 26) > 4 ||
            std::abs(mesa[i + 2] - 51) > 4)
            ++drawn;
        int worst = 0;
        for (int k = 0; k < 3; ++k) {
            const int d = std::abs(mesa[i + k] - layer[i + k]);
            total += d;
            worst = std::max(worst, d);
        }
        if (worst > 6) ++far;
    }
    const int pixels = kSide * kSide;
    EXPECT_GT(drawn, pixels / 20) << "the scene drew almost nothing";
    // Quads split along another diagonal and per-fragment fog move a few levels; shapes and
    // colours must not move. Edge pixels may flip.
    EXPECT_LT(total / (3.0 * pixels), 1.0) << scene.name;
    EXPECT_LT(far, pixels / 100) << scene.name << ": pixels more than 6 levels apart";
}

INSTANTIATE_TEST_SUITE_P(Scenes, FixedFunctionTest, ::testing::ValuesIn(kScenes),
                         [](const ::testing::TestParamInfo<SceneCase>& info) {
                             return std::string(info.param.name);
                         });

// Read-back in RGB rows packed as asked, from the layer's RGBA read.
TEST(FixedFunctionReadBack, PacksRgbRowsAsAsked) {
    if (!testgl::OpenHiddenGlWindow("fixed function", kSide, kSide)) GTEST_SKIP() << "no display";
    ASSERT_TRUE(ffgl::Init(platform::GetGLProcAddress));
    for (int alignment : {1, 4}) {
        ffgl::Suspend();
        Draw(kMesa, [](const Api& gl) { ColourSquare(gl, 0.8f, 1.0f); });
        const int width = 13, height = 7;  // odd width: rows need padding at alignment 4
        const int rowBytes = (width * 3 + alignment - 1) / alignment * alignment;
        std::vector<uint8_t> expected(rowBytes * height + 8, 0xAB),
            got(rowBytes * height + 8, 0xAB);
        glPixelStorei(GL_PACK_ALIGNMENT, alignment);
        glReadPixels(40, 40, width, height, GL_RGB, GL_UNSIGNED_BYTE, expected.data());
        ffgl::Resume();
        ffgl::PixelStorei(GL_PACK_ALIGNMENT, alignment);
        ffgl::ReadPixels(40, 40, width, height, GL_RGB, GL_UNSIGNED_BYTE, got.data());
        ffgl::PixelStorei(GL_PACK_ALIGNMENT, 4);
        for (int row = 0; row < height; ++row)
            for (int i = 0; i < width * 3; ++i)
                ASSERT_EQ(got[row * rowBytes + i], expected[row * rowBytes + i])
                    << "alignment " << alignment << " row " << row << " byte " << i;
        EXPECT_EQ(got[rowBytes * height], 0xAB) << "nothing is written past the last row";
    }
    ffgl::Suspend();
}

// Settings of the texture environment the layer cannot draw are refused with GL's error, and the
// environment stays as it was.
TEST(FixedFunctionTextureEnv, RefusesWhatItCannotDraw) {
    if (!testgl::OpenHiddenGlWindow("fixed function", kSide, kSide)) GTEST_SKIP() << "no display";
    ASSERT_TRUE(ffgl::Init(platform::GetGLProcAddress));
    struct Case {
        GLenum target, name;
        GLint value;
        GLenum error;
    };
    const Case cases[] = {
        {GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL, GL_INVALID_ENUM},
        {GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_DOT3_RGB, GL_INVALID_ENUM},
        {GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_TEXTURE1, GL_INVALID_ENUM},
        {GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_COLOR, GL_INVALID_ENUM},
        {GL_TEXTURE_ENV, GL_RGB_SCALE, 2, GL_INVALID_VALUE},
        {GL_POINT_SPRITE, GL_COORD_REPLACE, GL_TRUE, GL_INVALID_ENUM},
        {GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_SUBTRACT, GL_NO_ERROR},
    };
    for (const Case& c : cases) {
        ffgl::TexEnvi(c.target, c.name, c.value);
        EXPECT_EQ(ffgl::GetError(), c.error) << "setting 0x" << std::hex << c.name;
    }
    EXPECT_EQ(ffgl::IsEnabled(GL_TEXTURE_2D), GL_FALSE);
    ffgl::BlendEquation(GL_ONE);
    EXPECT_EQ(ffgl::GetError(), static_cast<GLenum>(GL_INVALID_ENUM)) << "not a blend equation";
    ffgl::TexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE);
    ffgl::Suspend();
}

}  // namespace
