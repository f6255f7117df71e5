#include "render/glow.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include "effects/billboard.h"
#include "platform/platform.h"
#include "render/engine_state.h"
#include "render/offscreen.h"
#include "render/texture_slots.h"

void GlowFeedbackPass(EngineState* engine, OffscreenContext* offscreen, int32_t bigSlot,
                      int32_t smallSlot, int32_t size, double alpha) {
    platform::MakeCurrent(offscreen->pbufferContext);
    glViewport(0, 0, size, size);
    glClear(GL_COLOR_BUFFER_BIT);

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(65.0, 1.0, 0.01, 124.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    glEnable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glDisable(GL_COLOR_MATERIAL);
    glDisable(GL_LIGHT0);
    glDisable(GL_DEPTH_TEST);
    glColor3f(1.0f, 1.0f, 1.0f);
    // From 2.03 units the view spans +-1.2933: the old glow (+-1.275) shrinks a little each
    // frame while the new frame (+-1.295) fills the square.
    gluLookAt(0.0, 2.03, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0);

    BindTextureSlot(engine, smallSlot);
    DrawBillboard(0.0, 1.275, 1.275);

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1.0f, 1.0f, 1.0f, static_cast<float>(alpha));
    BindTextureSlot(engine, bigSlot);
    DrawBillboardFramed(engine->targetWidth, 0.0, 1.295, 1.295);
    glDisable(GL_BLEND);

    CopyFramebufferToSlot(engine->ResolveSlot(smallSlot), size, size);
}

void ReadBackSlot(uint32_t texture, int32_t width, int32_t height, uint8_t* pixels) {
    glBindTexture(GL_TEXTURE_2D, texture);
    // The buffer holds packed rows whatever the width.
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    glPopClientAttrib();
}

void UploadSlot(uint32_t texture, int32_t width, int32_t height, const uint8_t* pixels) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, 3, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    glPopClientAttrib();
}

namespace {

constexpr int kRow = kGlowRowBytes;

// The eleven taps at or after the sample; the twelfth, three pixels left, is added by the caller.
inline unsigned TapsFromHere(const uint8_t* p) {
    return p[0] + p[9] + 2u * p[2 * kRow] + p[3 * kRow - 6] + 2u * p[3 * kRow - 3] +
           2u * p[3 * kRow + 3] + p[3 * kRow + 6] + 2u * p[4 * kRow] + p[6 * kRow - 9] +
           p[6 * kRow] + p[6 * kRow + 9];
}

// Separate buffers: every tap reads the untouched source.
void BlurApart(const uint8_t* __restrict source, uint8_t* __restrict destination, int offset) {
    int s = offset;
    for (int i = 0; i < kBlurredPixels; ++i, s += 3) {
        const unsigned left = s >= 9 ? source[s - 9] : 0u;  // before the buffer reads as black
        const uint8_t value = static_cast<uint8_t>((left + TapsFromHere(source + s)) >> 4);
        destination[s] = destination[s + 1] = destination[s + 2] = value;
    }
}

// Overlapping buffers (in the show: the same one): reads and writes go in order, so the tap three
// pixels left sees the value this pass already wrote there; all other taps lie beyond anything
// written so far.
void BlurInOrder(const uint8_t* source, uint8_t* destination, int offset) {
    int s = offset;
    for (int i = 0; i < kBlurredPixels; ++i, s += 3) {
        const unsigned left = s >= 9 ? source[s - 9] : 0u;
        const uint8_t value = static_cast<uint8_t>((left + TapsFromHere(source + s)) >> 4);
        destination[s] = destination[s + 1] = destination[s + 2] = value;
    }
}

}  // namespace

void BlurPass(const uint8_t* source, uint8_t* destination, uint8_t offset) {
    const auto from = reinterpret_cast<uintptr_t>(source);
    const auto to = reinterpret_cast<uintptr_t>(destination);
    const bool apart = from + kGlowBufferBytes <= to || to + kGlowBufferBytes <= from;
    if (apart)
        BlurApart(source, destination, offset);
    else
        BlurInOrder(source, destination, offset);
}
