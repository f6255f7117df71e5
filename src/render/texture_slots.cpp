/*
 * Creates and fills the textures behind the engine's numbered slots and draws a scratch overlay
 * from one of them. ResolveSlot turns a slot number into a reference to its table entry:
 * CreateTexture writes a new GL name there, and binding reads it back. CopyFramebufferToSlot takes
 * the resolved name itself, so its callers look the slot up first. Binding, creating and copying
 * all leave their texture bound on the current context.
 */
#include "render/texture_slots.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <vector>

#include "core/random.h"
#include "render/billboard.h"
#include "render/engine_state.h"

#ifndef GL_GENERATE_MIPMAP_SGIS
#define GL_GENERATE_MIPMAP_SGIS 0x8191
#endif

void CreateTexture(EngineState* engine, int32_t slot, int32_t width, int32_t height) {
    uint32_t& entry = engine->ResolveSlot(slot);
    GLuint name = 0;
    glGenTextures(1, &name);
    entry = name;
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    if (engine->mipmapTextures) {
        // Set before the image is specified, because automatic mipmaps are built when level 0 is
        // uploaded.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP_SGIS, 1);
    }
    glTexImage2D(GL_TEXTURE_2D, 0, 3, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    // With an empty size the slot keeps its new name, but no pixels are uploaded.
    if (width <= 0 || height <= 0) return;
    // Zero the texture at its own size (rows padded to the default unpack alignment of 4).
    const size_t rowBytes = (static_cast<size_t>(width) * 3 + 3) & ~size_t(3);
    std::vector<uint8_t> zeroes(rowBytes * static_cast<size_t>(height), 0);
    // Saves the caller's unpack settings, which would otherwise change how the zeroes are read.
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, 3, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, zeroes.data());
    glPopClientAttrib();
}

void BindTextureSlot(EngineState* engine, int32_t slot) {
    glBindTexture(GL_TEXTURE_2D, engine->ResolveSlot(slot));
}

// Reads from the current read buffer. The region must fit inside the texture, or GL reports an
// error and copies nothing.
void CopyFramebufferToSlot(uint32_t texture, int32_t width, int32_t height) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, width, height);
}

void ResetGlState() {
    glDisable(GL_BLEND);
    glDisable(GL_LIGHTING);
    glDisable(GL_COLOR_MATERIAL);
    glDisable(GL_LIGHT0);
    glDisable(GL_TEXTURE_2D);
    glColor4f(1, 1, 1, 1);
}

void GrainOverlay(void*, const double* alpha, const double* size, EngineState* engine) {
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();

    glDisable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    BindTextureSlot(engine, kFilmScratchSlot);
    glEnable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    // Adds the texture's colour times alpha to the picture, so black parts of the scratch image
    // change nothing.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glColor4f(1.0f, 1.0f, 1.0f, static_cast<float>(std::clamp(*alpha, 0.0, 1.0)));

    glLoadIdentity();
    // The scratches shake by up to 0.05 either way and turn freely; the draw order is fixed.
    const double jitterX = (Random01() - 0.5) * 0.1;
    const double jitterY = (Random01() - 0.5) * 0.1;
    // Eye and target move by the same amount, so the overlay slides without tilting. The
    // projection is whatever the caller has set.
    gluLookAt(jitterX, jitterY, 3.2, jitterX, jitterY, 0.0, 0.0, 1.0, 0.0);
    const double angle = Random01() * 360.0;
    DrawBillboardTiled(angle, *size + 3.5, *size + 3.5);

    glPopMatrix();
    glPopAttrib();
}
