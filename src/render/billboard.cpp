/*
 * Draws textured quads that face the viewer at the current modelview origin. FaceViewer strips the
 * matrix down to its translation and applies the wanted size and angle, then Quad draws a unit
 * square whose texture extent selects the whole texture, a repeat or a part.
 * DrawConcentricBillboards instead stacks one texture several times in a single quad, one texture
 * unit per layer, and puts the matrix and texture state back. The drawing expects a current GL
 * context in modelview matrix mode.
 */
#include "render/billboard.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>

#include "gl/gl_entry_points.h"

#ifndef GL_MODULATE_ADD_ATI
#define GL_MODULATE_ADD_ATI 0x8744
#endif

// GL matrices are stored by column, so m[12] to m[14] hold the translation and the quad stays
// centred where the origin was. Vertices are rotated first and scaled after, so halfX and halfY
// run along the viewer's axes and unequal halves skew a turned quad.
static void FaceViewer(double angle, double halfX, double halfY) {
    GLfloat m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    // Keep the translation and bottom row; drop any rotation and scale applied before.
    const int kIdentityOnes[] = {0, 5, 10}, kZeroes[] = {1, 2, 4, 6, 8, 9};
    for (int i : kIdentityOnes) m[i] = 1.0f;
    for (int i : kZeroes) m[i] = 0.0f;
    glLoadMatrixf(m);
    glScalef(static_cast<float>(halfX), static_cast<float>(halfY), 0.0f);
    glRotatef(static_cast<float>(angle), 0.0f, 0.0f, 1.0f);
}

// The corners lie at -1 and 1, which makes the scale set by FaceViewer the half size. Extents
// above 1 depend on the texture's wrap mode.
static void Quad(float a, float b) {
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex3f(-1, -1, 0);
    glTexCoord2f(a, 0);
    glVertex3f(1, -1, 0);
    glTexCoord2f(a, b);
    glVertex3f(1, 1, 0);
    glTexCoord2f(0, b);
    glVertex3f(-1, 1, 0);
    glEnd();
}

void DrawBillboard(double angle, double halfX, double halfY) {
    FaceViewer(angle, halfX, halfY);
    Quad(1, 1);
}

void DrawBillboardTiled(double angle, double halfX, double halfY) {
    FaceViewer(angle, halfX, halfY);
    Quad(2, 2);
}

// Each extent is the frame size over 1024: level 2 gives 800 / 1024 = 0.78125 and 600 / 1024 =
// 0.5859375. An unknown level keeps the whole texture.
void FramedExtent(int32_t width, int32_t quality, float* a, float* b) {
    *a = 1, *b = 1;
    if (width < 640) return;
    switch (quality) {
        case 1:
            *a = 0.625f, *b = 0.46875f;
            break;
        case 2:
            *a = 0.78125f, *b = 0.5859375f;
            break;
        case 3:
            *a = 0.3125f, *b = 0.234375f;
            break;
        default:
            break;
    }
}

void DrawBillboardFramed(int32_t width, int32_t quality, double angle, double halfX, double halfY) {
    float a, b;
    FramedExtent(width, quality, &a, &b);
    DrawBillboardPart(angle, halfX, halfY, a, b);
}

void DrawBillboardPart(double angle, double halfX, double halfY, float a, float b) {
    FaceViewer(angle, halfX, halfY);
    Quad(a, b);
}

// Each half side must be above zero, because the largest is divided by it. Every check comes
// before the first state change, so a false return leaves nothing to undo.
bool DrawConcentricBillboards(const double* halves, int count) {
    if (count < 1 || count > 4) return false;
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    if (units < count || !gl::HasExtension("GL_ATI_texture_env_combine3") ||
        !gl::ResolveMultitexture())
        return false;
    GLint texture = 0, activeUnit = 0, wrapS = 0, wrapT = 0;
    GLfloat border[4];
    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeUnit);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    // Outside its own square a layer must add nothing: it reads the black border there.
    static const GLfloat kBlack[4] = {0, 0, 0, 0};
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, kBlack);

    glPushAttrib(GL_TEXTURE_BIT | GL_ENABLE_BIT);
    // Unit 0: texture x colour; every further unit adds its texture x colour to that. Each
    // product is clamped as a separate pass's colour is, and the running sum saturates where
    // the framebuffer's additive blend would.
    for (int i = 0; i < count; ++i) {
        // The enable, bind and environment calls below act on the active unit, so it has to be
        // selected first.
        gl::glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + i));
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_RGB, GL_TEXTURE);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
        if (i == 0) {
            glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
            glTexEnvi(GL_TEXTURE_ENV, GL_SRC1_RGB, GL_PRIMARY_COLOR);
            glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
            glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE);
            glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_ALPHA, GL_TEXTURE);
            glTexEnvi(GL_TEXTURE_ENV, GL_SRC1_ALPHA, GL_PRIMARY_COLOR);
        } else {
            // With texture 0.5, colour 0.8 and a previous sum of 0.3 this gives 0.5 x 0.8 + 0.3 =
            // 0.7.
            glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE_ADD_ATI);  // s0 x s2 + s1
            glTexEnvi(GL_TEXTURE_ENV, GL_SRC1_RGB, GL_PREVIOUS);
            glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
            glTexEnvi(GL_TEXTURE_ENV, GL_SRC2_RGB, GL_PRIMARY_COLOR);
            glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB, GL_SRC_COLOR);
            // Alpha passes through unchanged, so the blend sees the alpha of unit 0.
            glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
            glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_ALPHA, GL_PREVIOUS);
        }
    }
    const double largest = *std::max_element(halves, halves + count);
    glPushMatrix();
    FaceViewer(0.0, largest, largest);
    glBegin(GL_QUADS);
    static const float kCorners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& corner : kCorners) {
        for (int i = 0; i < count; ++i) {
            // One quad of the largest size carries all layers. With halves 2 and 1, the second
            // layer's stretch is 1 and its coordinates run from -0.5 to 1.5, so its 0..1 part
            // covers just the inner square of half side 1.
            const double stretch = 0.5 * largest / halves[i];
            const GLfloat st[2] = {static_cast<float>(0.5 + stretch * corner[0]),
                                   static_cast<float>(0.5 + stretch * corner[1])};
            gl::glMultiTexCoord2fv(static_cast<GLenum>(GL_TEXTURE0 + i), st);
        }
        // The vertex takes the coordinates current at this call, so all units must be set before
        // it.
        glVertex3f(corner[0], corner[1], 0.0f);
    }
    glEnd();
    glPopMatrix();
    glPopAttrib();

    // The wrap modes and border were changed before glPushAttrib, so the pop does not bring back
    // the caller's values. They are restored by hand, after the unit and its texture are selected
    // again.
    gl::glActiveTexture(static_cast<GLenum>(activeUnit));
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrapS);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrapT);
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    return true;
}
