// Runs in the Windows tests too (under Wine): it needs no display and nothing Linux-only.
// The processor blur of the glow image: exact bytes, the untouched tail and in-place reads.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "render/glow.h"

namespace {

using Buffer = std::vector<uint8_t>;

// The kernel written out tap by tap; reading and writing through the same pointers keeps the
// in-place order when source and destination are one buffer.
void ReferenceBlur(const uint8_t* src, uint8_t* dst, int a) {
    const long w = 384;
    auto at = [&](long k) -> unsigned { return k < 0 ? 0u : src[k]; };
    for (long i = 0; i < 15350; ++i) {
        const long s = 3 * i + a;
        const unsigned sum = at(s - 9) + at(s) + at(s + 9) + 2 * at(s + 2 * w) + at(s + 3 * w - 6) +
                             2 * at(s + 3 * w - 3) + 2 * at(s + 3 * w + 3) + at(s + 3 * w + 6) +
                             2 * at(s + 4 * w) + at(s + 6 * w - 9) + at(s + 6 * w) +
                             at(s + 6 * w + 9);
        dst[s] = dst[s + 1] = dst[s + 2] = uint8_t(sum / 16);
    }
}

Buffer Noise(uint32_t seed) {
    std::mt19937 random(seed);
    Buffer b(kGlowBufferBytes);
    for (auto& v : b) v = uint8_t(random());
    return b;
}

TEST(BlurPass, UniformGreyStaysGreyAwayFromTheStart) {
    for (int grey : {0, 1, 77, 128, 255}) {
        for (int a : {0, 2, 3}) {
            Buffer source(kGlowBufferBytes, uint8_t(grey)), destination(kGlowBufferBytes, 9);
            BlurPass(source.data(), destination.data(), uint8_t(a));
            // From the fourth written pixel on, all twelve taps lie inside the buffer.
            for (int k = 9 + a; k < 3 * kBlurredPixels + a; ++k)
                ASSERT_EQ(destination[k], grey) << "grey " << grey << " a " << a << " byte " << k;
        }
    }
}

TEST(BlurPass, LoneSampleSpreadsToItsTaps) {
    Buffer source(kGlowBufferBytes, 0), destination(kGlowBufferBytes, 0xEE);
    source[768] = 160;  // row 2, column 0, first byte
    BlurPass(source.data(), destination.data(), 0);
    for (int k = 0; k < 46050; ++k) {
        int expected = 0;
        if (k <= 2) expected = 20;  // the pixel two rows down sees it with weight 2
        if ((k >= 759 && k <= 761) || (k >= 768 && k <= 770) || (k >= 777 && k <= 779))
            expected = 10;
        ASSERT_EQ(destination[k], expected) << "byte " << k;
    }
}

TEST(BlurPass, BytesPastTheWrittenPixelsAreUntouched) {
    for (int a : {0, 2, 3, 255}) {
        const Buffer source = Noise(7);
        Buffer destination(kGlowBufferBytes, 0xA5);
        BlurPass(source.data(), destination.data(), uint8_t(a));
        for (int k = 46050 + a; k < kGlowBufferBytes; ++k)
            ASSERT_EQ(destination[k], 0xA5) << "a " << a << " byte " << k;
        for (int k = 0; k < a; ++k) ASSERT_EQ(destination[k], 0xA5) << "a " << a << " byte " << k;
    }
}

// Blurs `source` into a second buffer and in place, and checks both against the reference kernel.
void ExpectMatchesReference(const Buffer& source, int a, Buffer* apart, Buffer* inPlace) {
    Buffer expectedApart(kGlowBufferBytes, 3);
    *apart = Buffer(kGlowBufferBytes, 3);
    BlurPass(source.data(), apart->data(), uint8_t(a));
    ReferenceBlur(source.data(), expectedApart.data(), a);
    EXPECT_EQ(*apart, expectedApart) << "separate buffers, a " << a;

    Buffer expectedInPlace = source;
    *inPlace = source;
    BlurPass(inPlace->data(), inPlace->data(), uint8_t(a));
    ReferenceBlur(expectedInPlace.data(), expectedInPlace.data(), a);
    EXPECT_EQ(*inPlace, expectedInPlace) << "in place, a " << a;
}

TEST(BlurPass, MatchesTheKernelApartAndInPlace) {
    for (int a : {0, 2, 3, 200, 255}) {
        Buffer apart, inPlace;
        ExpectMatchesReference(Noise(100 + a), a, &apart, &inPlace);
        // In place, the tap three pixels left reads what the pass wrote, so the pictures differ.
        EXPECT_NE(inPlace, apart) << "a " << a;
    }
}

TEST(BlurPass, PlainByteLoopsMatchTheShuffledCopies) {
    const bool previous = UseBlurShuffles(false);
    for (int a : {0, 2, 3, 255}) {
        Buffer apart, inPlace;
        ExpectMatchesReference(Noise(900 + a), a, &apart, &inPlace);
    }
    UseBlurShuffles(previous);
}

TEST(BlurPass, OverlappingBuffersKeepTheInOrderReads) {
    Buffer storage = Noise(5);
    storage.resize(kGlowBufferBytes + 300, 0);
    Buffer expected = storage;
    BlurPass(storage.data(), storage.data() + 300, 2);
    ReferenceBlur(expected.data(), expected.data() + 300, 2);
    EXPECT_EQ(storage, expected);
}

}  // namespace
