#include "render/glow.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstring>
#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#endif

#include "platform/platform.h"
#include "render/billboard.h"
#include "render/engine_state.h"
#include "render/offscreen.h"
#include "render/texture_slots.h"

void GlowFeedbackPass(EngineState* engine, OffscreenContext* offscreen, int32_t bigSlot,
                      int32_t smallSlot, int32_t size, double alpha) {
    platform::MakeCurrent(offscreen->pbufferContext);
    glViewport(0, 0, size, size);
    // Only the square that is drawn and copied: the rest of the target is not read after this.
    glPushAttrib(GL_SCISSOR_BIT);
    glScissor(0, 0, size, size);
    glEnable(GL_SCISSOR_TEST);
    glClear(GL_COLOR_BUFFER_BIT);
    glPopAttrib();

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
    // The new frame is the picture at its own size in the target: the same part of the show
    // whatever the size (800 x 600 of 1024 x 1024 is the framed extent of level 2).
    float a, b;
    FramedExtent(engine->targetWidth, qualityLevelCopy, &a, &b);
    if (engine->targetWidth >= 640 && qualityLevelCopy == 2) {
        a = static_cast<float>(engine->pictureWidth) / static_cast<float>(engine->targetSide);
        b = static_cast<float>(engine->pictureHeight) / static_cast<float>(engine->targetSide);
    }
    DrawBillboardPart(0.0, 1.295, 1.295, a, b);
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

// Overlapping buffers that are not one and the same: plain reads and writes in order.
void BlurInOrder(const uint8_t* source, uint8_t* destination, int offset) {
    int s = offset;
    for (int i = 0; i < kBlurredPixels; ++i, s += 3) {
        const unsigned left = s >= 9 ? source[s - 9] : 0u;  // before the buffer reads as black
        const uint8_t value = static_cast<uint8_t>((left + TapsFromHere(source + s)) >> 4);
        destination[s] = destination[s + 1] = destination[s + 2] = value;
    }
}

// Every tap of a pass lies in one byte plane, a whole number of pixels away, so the pass is a
// one-dimensional filter over that plane: copy the plane out, sum the taps over contiguous
// bytes (which the compiler widens into vector adds), then spread each value over three bytes.
constexpr int kLeadIn = 3;                          // plane entries before the first sample's pixel
constexpr int kSums = (kBlurredPixels + 15) & ~15;  // sums per pass, rounded to whole vectors
constexpr int kFarthestTap = 6 * (kRow / 3) + 3;    // six rows and three pixels up, in pixels
constexpr int kPlaneLength = kLeadIn + kSums + kFarthestTap;
static_assert(3 * (kPlaneLength - kLeadIn - 1) + 255 + 2 < kGlowBufferBytes,
              "the plane stays inside the buffer for every offset");

uint8_t plane[kPlaneLength];
uint16_t sums[kSums];
uint8_t values[kBlurredPixels];  // the pass's result, one per pixel

#if defined(__x86_64__) || defined(__i386__)
// Sixteen plane bytes (every third byte) out of 48 source bytes, with byte shuffles.
__attribute__((target("ssse3"))) void CopyPlaneVectors(const uint8_t* from, uint8_t* to,
                                                       int count) {
    const __m128i pickA = _mm_setr_epi8(0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i pickB =
        _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14, -1, -1, -1, -1, -1);
    const __m128i pickC =
        _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4, 7, 10, 13);
    for (int m = 0; m + 16 <= count; m += 16, from += 48, to += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 32));
        const __m128i plane16 =
            _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, pickA), _mm_shuffle_epi8(b, pickB)),
                         _mm_shuffle_epi8(c, pickC));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), plane16);
    }
}

// Each of sixteen values into three consecutive bytes: 48 bytes out.
__attribute__((target("ssse3"))) void SpreadVectors(const uint8_t* from, uint8_t* out, int count) {
    const __m128i first = _mm_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5);
    const __m128i second = _mm_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10);
    const __m128i third =
        _mm_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15);
    for (int i = 0; i + 16 <= count; i += 16, from += 16, out += 48) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(v, first));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_shuffle_epi8(v, second));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), _mm_shuffle_epi8(v, third));
    }
}

const bool processorShuffles = __builtin_cpu_supports("ssse3");
#else
void CopyPlaneVectors(const uint8_t*, uint8_t*, int) {}
void SpreadVectors(const uint8_t*, uint8_t*, int) {}
const bool processorShuffles = false;
#endif
bool byteShuffles = processorShuffles;

// Writes each value into three bytes and nothing beyond the last pixel.
void SpreadOverPixels(uint8_t* out) {
    const int vectored = byteShuffles ? kBlurredPixels & ~15 : 0;
    SpreadVectors(values, out, vectored);
    out += 3 * vectored;
    for (int i = vectored; i < kBlurredPixels; ++i, out += 3) out[0] = out[1] = out[2] = values[i];
}

void CopyPlane(const uint8_t* source, int offset) {
    for (int m = 0; m < kLeadIn; ++m) {
        const int k = 3 * (m - kLeadIn) + offset;
        plane[m] = k >= 0 ? source[k] : 0;
    }
    const int count = kPlaneLength - kLeadIn;
    const int vectored = byteShuffles ? count & ~15 : 0;  // reads two bytes past its last pick
    CopyPlaneVectors(source + offset, plane + kLeadIn, vectored);
    const uint8_t* from = source + offset + 3 * vectored;
    for (int m = kLeadIn + vectored; m < kPlaneLength; ++m, from += 3) plane[m] = *from;
}

// Sums of the eleven taps at or after each sample, weights 1 1 2 / 1 2 2 1 / 2 / 1 1 1.
void SumTapsFromHere() {
    const uint8_t* p = plane + kLeadIn;
    constexpr int r = kRow / 3;  // a row, in pixels
    for (int i = 0; i < kSums; ++i) {
        sums[i] = static_cast<uint16_t>(p[i] + p[i + 3] + 2 * p[i + 2 * r] + p[i + 3 * r - 2] +
                                        2 * p[i + 3 * r - 1] + 2 * p[i + 3 * r + 1] +
                                        p[i + 3 * r + 2] + 2 * p[i + 4 * r] + p[i + 6 * r - 3] +
                                        p[i + 6 * r] + p[i + 6 * r + 3]);
    }
}

}  // namespace

void BlurPass(const uint8_t* source, uint8_t* destination, uint8_t offset) {
    const auto from = reinterpret_cast<uintptr_t>(source);
    const auto to = reinterpret_cast<uintptr_t>(destination);
    const bool apart = from + kGlowBufferBytes <= to || to + kGlowBufferBytes <= from;
    if (!apart && source != destination) {
        BlurInOrder(source, destination, offset);
        return;
    }
    CopyPlane(source, offset);
    SumTapsFromHere();
    const uint8_t* left = plane;  // three pixels before each sample
    if (apart) {
        for (int i = 0; i < kBlurredPixels; ++i)
            values[i] = static_cast<uint8_t>((left[i] + sums[i]) >> 4);
    } else {
        // In place, the tap three pixels left reads the value this pass wrote there; every other
        // tap lies beyond anything written so far, so the copied plane still holds what it reads.
        // Three interleaved chains, each carried in a register.
        unsigned c0 = (left[0] + sums[0]) >> 4, c1 = (left[1] + sums[1]) >> 4,
                 c2 = (left[2] + sums[2]) >> 4;
        values[0] = uint8_t(c0), values[1] = uint8_t(c1), values[2] = uint8_t(c2);
        int i = 3;
        for (; i + 3 <= kBlurredPixels; i += 3) {
            c0 = (c0 + sums[i]) >> 4;
            c1 = (c1 + sums[i + 1]) >> 4;
            c2 = (c2 + sums[i + 2]) >> 4;
            values[i] = uint8_t(c0), values[i + 1] = uint8_t(c1), values[i + 2] = uint8_t(c2);
        }
        static_assert(kBlurredPixels % 3 == 2, "two samples follow the last full triple");
        values[i] = uint8_t((c0 + sums[i]) >> 4);
        values[i + 1] = uint8_t((c1 + sums[i + 1]) >> 4);
    }
    SpreadOverPixels(destination + offset);
}

bool UseBlurShuffles(bool enabled) {
    const bool previous = byteShuffles;
    byteShuffles = enabled && processorShuffles;
    return previous;
}
