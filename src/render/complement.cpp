/*
 * Sets up fixed-function state for drawing a view directly as its negative. After checking
 * availability, a caller draws the first layer between BeginComplementLayer and
 * EndComplementLayer, then switches to subtracting for later layers and back to adding at the end.
 * The blend equation is outside the saved texture state, so it stays until it is set again.
 */
#include "render/complement.h"

#include <GL/gl.h>

#include "gl/gl_entry_points.h"

namespace {
bool complementEnabled = true;
}

bool ComplementDrawingAvailable() {
    // Extension names, not the version: the browser's fixed-function layer reports a high
    // version without the combiners.
    return complementEnabled &&
           (gl::HasExtension("GL_ARB_texture_env_combine") ||
            gl::HasExtension("GL_EXT_texture_env_combine")) &&
           gl::HasExtension("GL_EXT_blend_subtract") && gl::ResolveBlendEquation();
}

bool UseComplementDrawing(bool enabled) {
    const bool previous = complementEnabled;
    complementEnabled = enabled;
    return previous;
}

void BeginComplementLayer() {
    // The pop also restores texture bindings, so a texture bound inside the layer does not stay
    // bound after it. Each begin needs exactly one end.
    glPushAttrib(GL_TEXTURE_BIT);
    // interpolate(a0, a1, a2) = a0 x a2 + a1 x (1 - a2); with a0 = 1 - colour, a1 = 1 and
    // a2 = texture that is 1 - colour x texture.
    static const GLfloat kWhite[4] = {1, 1, 1, 1};
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, kWhite);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_INTERPOLATE);
    // With colour 0.8 and texture 0.5, a0 is 0.2 and the result is 0.2 x 0.5 + 1 x 0.5 = 0.6,
    // which is 1 - 0.4.
    glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_RGB, GL_PRIMARY_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_ONE_MINUS_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_SRC1_RGB, GL_CONSTANT);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_SRC2_RGB, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_INTERPOLATE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_ALPHA, GL_PRIMARY_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_SRC1_ALPHA, GL_CONSTANT);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, GL_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_SRC2_ALPHA, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_ALPHA, GL_SRC_ALPHA);
}

void EndComplementLayer() {
    glPopAttrib();
}

void SubtractBlending(bool subtract) {
    // Reverse subtract takes the source from the destination; GL_FUNC_SUBTRACT would do the
    // opposite.
    gl::glBlendEquation(subtract ? GL_FUNC_REVERSE_SUBTRACT : GL_FUNC_ADD);
}
