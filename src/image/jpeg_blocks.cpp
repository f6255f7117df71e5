// Pixel stages: quantiser prescaling, the fast 16-bit and the accurate 32-bit inverse DCTs,
// the colour tables and the converters that upsample chroma into output lines.
#include <cstring>

#include "image/jpeg_decoder.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Maps a coefficient's position in the stream to row * 8 + column. Position 2 gives 8, which is
// row 1, column 0.
const uint8_t jpegZigzagToNatural[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

// The inverse of the table above: natural index 8 gives position 2 again. The two must stay in
// step.
const uint8_t jpegNaturalToZigzag[64] = {
    0,  1,  5,  6,  14, 15, 27, 28, 2,  4,  7,  13, 16, 26, 29, 42, 3,  8,  12, 17, 25, 30,
    41, 43, 9,  11, 18, 24, 31, 40, 44, 53, 10, 19, 23, 32, 39, 45, 52, 54, 20, 22, 33, 38,
    46, 51, 55, 60, 21, 34, 37, 47, 50, 56, 59, 61, 35, 36, 48, 49, 57, 58, 62, 63,
};

// Scale factors that the fast transform leaves out of its passes, with 14 fraction bits, so 16384
// is 1.0. An entry is the product of a row and a column factor: 22725 is 1.387, and entry 9 is
// 1.387 squared, 31521.
const int16_t aanScaleTable[64] = {
    16384, 22725, 21407, 19266, 16384, 12873, 8867,  4520,  22725, 31521, 29692, 26722, 22725,
    17855, 12299, 6270,  21407, 29692, 27969, 25172, 21407, 16819, 11585, 5906,  19266, 26722,
    25172, 22654, 19266, 15137, 10426, 5315,  16384, 22725, 21407, 19266, 16384, 12873, 8867,
    4520,  12873, 17855, 16819, 15137, 12873, 10114, 6967,  3552,  8867,  12299, 11585, 10426,
    8867,  6967,  4799,  2446,  4520,  6270,  5906,  5315,  4520,  3552,  2446,  1247,
};

// Folds the scale factor into the quantiser value, so that the fast transform needs one
// multiplication per coefficient for both. Shifting by 12 instead of 14 keeps two fraction bits:
// value 16 at index 0 becomes 64. An 8-bit quantiser value reaches at most 1962 and fits the
// result; much larger ones would wrap. The mask keeps the index inside the table.
void PrescaleQuantValue(int16_t prescaled[64], int zigzagIndex, int value) {
    int natural = jpegZigzagToNatural[zigzagIndex & 63];
    prescaled[natural] = static_cast<int16_t>((value * aanScaleTable[natural] + 2048) >> 12);
}

// --- fast transform, one lane

namespace {

// Multipliers with 14 fraction bits: 23170 / 16384 is 1.4142. They must fit a signed 16-bit lane,
// because AanPassV broadcasts them, which limits them to magnitudes below 2.
constexpr int kSqrt2 = 23170;
constexpr int kB = 30273;
constexpr int kC = -12540;
constexpr int kD = -30353;

// Cuts a result back to 16 bits after each step, wrapping as the SSE2 lanes do. Without it the
// portable transform could differ from the vector one on extreme input.
inline int16_t W(int value) {
    return static_cast<int16_t>(value);
}

// High half of (4 v) x c: v x c / 16384 with the fast transform's truncation.
inline int16_t MulHigh(int16_t v, int c) {
    // The factor 4 makes up for taking the high half, a shift by 16, with constants scaled by
    // 2^14. The shift rounds downwards: 100 times kSqrt2 gives 141, while -100 gives -142.
    return W((int(W(v * 4)) * c) >> 16);
}

// One 8-point inverse transform without its scale factors. The even inputs give t0 to t3, the odd
// ones t4 to t7, and sums and differences of the two halves give the outputs. With x[0] alone set,
// all eight outputs equal x[0].
void AanPass(const int16_t x[8], int16_t w[8]) {
    int16_t t10 = W(x[0] + x[4]), t11 = W(x[0] - x[4]);
    int16_t t13 = W(x[2] + x[6]);
    int16_t t12 = W(MulHigh(W(x[2] - x[6]), kSqrt2) - t13);
    int16_t t0 = W(t10 + t13), t3 = W(t10 - t13), t1 = W(t11 + t12), t2 = W(t11 - t12);

    int16_t z13 = W(x[5] + x[3]), z10 = W(x[5] - x[3]);
    int16_t z11 = W(x[1] + x[7]), z12 = W(x[1] - x[7]);
    int16_t t7 = W(z11 + z13);
    int16_t u11 = MulHigh(W(z11 - z13), kSqrt2);
    // The two products are truncated separately before they are added. AanPassV does the same, so
    // regrouping the terms in one place would make the two versions disagree.
    int16_t u10 = W(MulHigh(z10, kD) + MulHigh(z12, kC));
    int16_t u12 = W(MulHigh(z10, kC) + MulHigh(z12, kB));
    // Each value builds on the one before, so t6, t5 and t4 have to be computed in this order.
    int16_t t6 = W(u12 - t7), t5 = W(u11 - t6), t4 = W(u10 + t5);

    // Outputs 4 and 3 take the sum and the difference the other way round from the other pairs,
    // which follows from the sign of t4.
    w[0] = W(t0 + t7), w[7] = W(t0 - t7), w[1] = W(t1 + t6), w[6] = W(t1 - t6);
    w[2] = W(t2 + t5), w[5] = W(t2 - t5), w[4] = W(t3 + t4), w[3] = W(t3 - t4);
}

inline uint8_t ClampSample(int v) {
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

}  // namespace

// Takes quantised coefficients in natural order and the table filled by PrescaleQuantValue, and
// transforms the columns, then the rows. This version defines the results that the SSE2 one
// reproduces.
void FastInverseDctPortable(const int16_t coefficients[64], const int16_t prescaled[64],
                            uint8_t samples[64]) {
    int16_t work[64];
    int16_t x[8], w[8];
    for (int column = 0; column < 8; ++column) {
        // The product is the dequantised, scaled coefficient with two fraction bits. It wraps to
        // 16 bits, as _mm_mullo_epi16 does.
        for (int i = 0; i < 8; ++i)
            x[i] = W(coefficients[i * 8 + column] * prescaled[i * 8 + column]);
        AanPass(x, w);
        for (int i = 0; i < 8; ++i) work[i * 8 + column] = w[i];
    }
    for (int row = 0; row < 8; ++row) {
        AanPass(work + row * 8, w);
        // The shift by 5 removes the two fraction bits and the transform's factor of 8; 128
        // restores the level shift. A lone first coefficient of 10 with quantiser value 16 gives
        // 10 * 64 = 640, then 20, and the sample 148.
        for (int i = 0; i < 8; ++i) samples[row * 8 + i] = ClampSample((w[i] >> 5) + 128);
    }
}

#if defined(__SSE2__)

namespace {

// Lane for lane the same as MulHigh: the shift wraps at 16 bits and mulhi keeps the signed high
// half.
inline __m128i MulHighV(__m128i v, __m128i c) {
    return _mm_mulhi_epi16(_mm_slli_epi16(v, 2), c);
}

// The same pass as AanPass on eight lanes at once.
inline void AanPassV(__m128i x[8]) {
    const __m128i sqrt2 = _mm_set1_epi16(kSqrt2);
    const __m128i b = _mm_set1_epi16(kB);
    const __m128i c = _mm_set1_epi16(kC);
    const __m128i d = _mm_set1_epi16(kD);
    __m128i t10 = _mm_add_epi16(x[0], x[4]), t11 = _mm_sub_epi16(x[0], x[4]);
    __m128i t13 = _mm_add_epi16(x[2], x[6]);
    __m128i t12 = _mm_sub_epi16(MulHighV(_mm_sub_epi16(x[2], x[6]), sqrt2), t13);
    __m128i t0 = _mm_add_epi16(t10, t13), t3 = _mm_sub_epi16(t10, t13);
    __m128i t1 = _mm_add_epi16(t11, t12), t2 = _mm_sub_epi16(t11, t12);

    __m128i z13 = _mm_add_epi16(x[5], x[3]), z10 = _mm_sub_epi16(x[5], x[3]);
    __m128i z11 = _mm_add_epi16(x[1], x[7]), z12 = _mm_sub_epi16(x[1], x[7]);
    __m128i t7 = _mm_add_epi16(z11, z13);
    __m128i u11 = MulHighV(_mm_sub_epi16(z11, z13), sqrt2);
    __m128i u10 = _mm_add_epi16(MulHighV(z10, d), MulHighV(z12, c));
    __m128i u12 = _mm_add_epi16(MulHighV(z10, c), MulHighV(z12, b));
    __m128i t6 = _mm_sub_epi16(u12, t7), t5 = _mm_sub_epi16(u11, t6);
    __m128i t4 = _mm_add_epi16(u10, t5);

    // The inputs are overwritten here, which works because they have all been read into
    // temporaries by now.
    x[0] = _mm_add_epi16(t0, t7), x[7] = _mm_sub_epi16(t0, t7);
    x[1] = _mm_add_epi16(t1, t6), x[6] = _mm_sub_epi16(t1, t6);
    x[2] = _mm_add_epi16(t2, t5), x[5] = _mm_sub_epi16(t2, t5);
    x[4] = _mm_add_epi16(t3, t4), x[3] = _mm_sub_epi16(t3, t4);
}

// Swaps rows and columns in three rounds that interleave 16-, 32- and 64-bit units. a0 mixes rows
// 0 and 1, b0 holds columns 0 and 1 of rows 0 to 3, and joining it with b4 completes columns 0 and
// 1 over all eight rows. A second call restores the original layout.
inline void Transpose8(__m128i r[8]) {
    __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]), a1 = _mm_unpackhi_epi16(r[0], r[1]);
    __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]), a3 = _mm_unpackhi_epi16(r[2], r[3]);
    __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]), a5 = _mm_unpackhi_epi16(r[4], r[5]);
    __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]), a7 = _mm_unpackhi_epi16(r[6], r[7]);
    __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
    __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
    __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
    __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
    r[0] = _mm_unpacklo_epi64(b0, b4), r[1] = _mm_unpackhi_epi64(b0, b4);
    r[2] = _mm_unpacklo_epi64(b1, b5), r[3] = _mm_unpackhi_epi64(b1, b5);
    r[4] = _mm_unpacklo_epi64(b2, b6), r[5] = _mm_unpackhi_epi64(b2, b6);
    r[6] = _mm_unpacklo_epi64(b3, b7), r[7] = _mm_unpackhi_epi64(b3, b7);
}

}  // namespace

// Needs no alignment of its arrays, since it uses the unaligned loads and stores.
void FastInverseDct(const int16_t coefficients[64], const int16_t prescaled[64],
                    uint8_t samples[64]) {
    // A register holds one row and a lane one column, so the first pass can go down the columns
    // without a transpose.
    __m128i x[8];
    for (int i = 0; i < 8; ++i) {
        __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coefficients + i * 8));
        __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prescaled + i * 8));
        x[i] = _mm_mullo_epi16(c, q);
    }
    AanPassV(x);  // down the columns
    Transpose8(x);
    AanPassV(x);  // along the rows, lanes are rows now
    // Puts the rows back into registers so that the stores below write them in natural order.
    Transpose8(x);
    const __m128i centre = _mm_set1_epi16(128);
    // Two rows make one 16-byte store. packus saturates to 0..255, which does the work of
    // ClampSample.
    for (int i = 0; i < 8; i += 2) {
        __m128i a = _mm_add_epi16(_mm_srai_epi16(x[i], 5), centre);
        __m128i b = _mm_add_epi16(_mm_srai_epi16(x[i + 1], 5), centre);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(samples + i * 8), _mm_packus_epi16(a, b));
    }
}

#else

void FastInverseDct(const int16_t coefficients[64], const int16_t prescaled[64],
                    uint8_t samples[64]) {
    FastInverseDctPortable(coefficients, prescaled, samples);
}

#endif

// --- accurate transform

namespace {

constexpr int kConstBits = 13;
// Multipliers with 13 fraction bits, named after their first digits: F0541 is 4433 / 8192, or
// 0.541. They are 64-bit so that the sums of products cannot overflow for 16-bit inputs.
constexpr int64_t F0298 = 2446, F0390 = 3196, F0541 = 4433, F0765 = 6270, F0899 = 7373,
                  F1175 = 9633, F1501 = 12299, F1847 = 15137, F1961 = 16069, F2053 = 16819,
                  F2562 = 20995, F3072 = 25172;

// One LLM pass; out[i] are unscaled 2^13-fixed results in spatial order.
void LlmPass(int64_t in0, int64_t in1, int64_t in2, int64_t in3, int64_t in4, int64_t in5,
             int64_t in6, int64_t in7, int64_t out[8]) {
    // The shared product z1 lets the rotation of in2 and in6 use three multiplications instead of
    // four.
    int64_t z1 = (in2 + in6) * F0541;
    int64_t tmp2 = z1 - in6 * F1847;
    int64_t tmp3 = z1 + in2 * F0765;
    // Written as a multiplication because the sum may be negative, and shifting a negative value
    // left is undefined before C++20.
    int64_t tmp0 = (in0 + in4) * (1 << kConstBits);
    int64_t tmp1 = (in0 - in4) * (1 << kConstBits);
    int64_t tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3;
    int64_t tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;

    // The odd inputs enter in reverse order, in7 first. y1 to y4 must be formed before o0 to o3
    // are scaled in place, and y5 before y3 and y4 are replaced.
    int64_t o0 = in7, o1 = in5, o2 = in3, o3 = in1;
    int64_t y1 = o0 + o3, y2 = o1 + o2, y3 = o0 + o2, y4 = o1 + o3;
    int64_t y5 = (y3 + y4) * F1175;
    o0 *= F0298;
    o1 *= F2053;
    o2 *= F3072;
    o3 *= F1501;
    y1 *= -F0899;
    y2 *= -F2562;
    y3 = y3 * -F1961 + y5;
    y4 = y4 * -F0390 + y5;
    o0 += y1 + y3;
    o1 += y2 + y4;
    o2 += y2 + y3;
    o3 += y1 + y4;

    // Outputs i and 7 - i share the same even part and take the odd part with opposite signs.
    out[0] = tmp10 + o3, out[7] = tmp10 - o3;
    out[1] = tmp11 + o2, out[6] = tmp11 - o2;
    out[2] = tmp12 + o1, out[5] = tmp12 - o1;
    out[3] = tmp13 + o0, out[4] = tmp13 - o0;
}

}  // namespace

// Takes no quantiser table, so the coefficients must arrive already dequantised, in natural order.
// Rows are transformed first, then columns.
void AccurateInverseDct(const int16_t coefficients[64], uint8_t samples[64]) {
    int16_t work[64];
    int64_t out[8];
    for (int row = 0; row < 8; ++row) {
        const int16_t* in = coefficients + row * 8;
        int16_t* w = work + row * 8;
        // A row with nothing beyond its first coefficient is flat. The full pass would give the
        // same in[0] * 4, as the rounding term is lost in the shift, so this only saves time.
        if (!(in[1] | in[2] | in[3] | in[4] | in[5] | in[6] | in[7])) {
            int16_t dc = static_cast<int16_t>(in[0] * 4);
            for (int i = 0; i < 8; ++i) w[i] = dc;
            continue;
        }
        LlmPass(in[0], in[1], in[2], in[3], in[4], in[5], in[6], in[7], out);
        // Removes 11 of the 13 fraction bits and keeps two for the column pass; 1024 is half a
        // unit, for rounding.
        for (int i = 0; i < 8; ++i) w[i] = static_cast<int16_t>((out[i] + 1024) >> 11);
    }
    for (int column = 0; column < 8; ++column) {
        const int16_t* w = work + column;
        LlmPass(w[0], w[8], w[16], w[24], w[32], w[40], w[48], w[56], out);
        // The 18 bits are 13 from this pass, 2 kept from the rows and 3 for the factor of 8. A
        // lone first coefficient of 160 becomes 640 after the rows, then 20 here, and the sample
        // 148, as in the fast transform.
        for (int i = 0; i < 8; ++i)
            samples[i * 8 + column] = ClampSample(int(((out[i] + (1 << 17)) >> 18) + 128));
    }
}

// --- colour

void BuildColourTables(JpegColourTables* tables) {
    for (int i = 0; i < 256; ++i) {
        int x = i - 128;
        // Red and blue are finished whole numbers: 91882 / 65536 is 1.402, so index 255 gives x =
        // 127 and a term of 178.
        tables->crToRed[i] = (91882 * x + 32768) >> 16;
        tables->cbToBlue[i] = (116130 * x + 32768) >> 16;
        // The green terms keep their 16 fraction bits, because Pixel adds the two before it
        // shifts. The rounding half therefore sits in just one of them.
        tables->crToGreen[i] = -46802 * x;
        tables->cbToGreen[i] = -22554 * x + 32768;
    }
}

namespace {

// Writes three bytes and leaves a fourth alone, since ConvertPixel's output has room for no more.
// The table indices must lie in 0..255.
inline void Pixel(const JpegColourTables& t, int y, int cb, int cr, uint8_t* out) {
    out[0] = ClampSample(y + t.crToRed[cr]);
    out[1] = ClampSample(y + ((t.crToGreen[cr] + t.cbToGreen[cb]) >> 16));
    out[2] = ClampSample(y + t.cbToBlue[cb]);
}

}  // namespace

// The masks keep the table lookups in range by wrapping, not clamping: 256 becomes 0.
void ConvertPixel(const JpegColourTables& tables, int y, int cb, int cr, uint8_t rgb[3]) {
    Pixel(tables, y & 255, cb & 255, cr & 255, rgb);
}

namespace {

// Where line `row` of an MCU row finds its samples in the first MCU, and how far apart the MCUs
// are: the luma row of the (left) block, of the block to its right, and the chroma rows. 1x2
// and 2x2 take the next line's luma 8 bytes further on.
struct McuLineSamples {
    const uint8_t* luma;
    const uint8_t* lumaRight;  // 2x1 and 2x2 only
    const uint8_t* cb;         // colour only
    const uint8_t* cr;
    size_t mcuBytes;
};

// An MCU stores its luma blocks row by row, then Cb, then Cr, 64 bytes each. For 2x2 and row 10,
// luma starts at 128 + 16 = 144, lumaRight at 208, cb at 256 + 40 = 296 and cr at 360, and MCUs
// are 384 bytes apart. For kinds two blocks high, row must be even, or the next line's luma would
// not lie 8 bytes on within the same block.
McuLineSamples LineSamples(McuKind kind, const uint8_t* samples, int row) {
    int h = 1, v = 1;
    if (kind == McuKind::Colour2x1 || kind == McuKind::Colour2x2) h = 2;
    if (kind == McuKind::Colour1x2 || kind == McuKind::Colour2x2) v = 2;
    McuLineSamples at{};
    at.luma = samples + (row / 8) * h * 64 + (row & 7) * 8;
    at.lumaRight = h == 2 ? at.luma + 64 : nullptr;
    if (kind == McuKind::Grey) {
        at.mcuBytes = 64;
        return at;
    }
    at.cb = samples + h * v * 64 + (row / v) * 8;
    at.cr = at.cb + 64;
    at.mcuBytes = size_t(h * v + 2) * 64;
    return at;
}

}  // namespace

#if defined(__SSE2__)

namespace {

// Chroma terms of eight chroma samples, equal to the table values: each table constant is split
// into a multiple of 65536, which is exact, and a 16-bit remainder taken through pmaddwd.
struct ChromaTerms {
    __m128i red, green, blue;
};

// Multiplies interleaved pairs and adds the two products in 32 bits, then keeps the high halves.
// For red and blue the second product is 2 * 16384 = 32768, the rounding half. Packing lo before
// hi restores the lane order.
inline __m128i HighHalf(__m128i pairsLo, __m128i pairsHi, __m128i constants) {
    __m128i lo = _mm_srai_epi32(_mm_madd_epi16(pairsLo, constants), 16);
    __m128i hi = _mm_srai_epi32(_mm_madd_epi16(pairsHi, constants), 16);
    return _mm_packs_epi32(lo, hi);
}

// Reads eight bytes from each plane. For a cr of 255, xr is 127 and the remainder term 51, so red
// is 178, the same as crToRed[255].
inline ChromaTerms Terms(const uint8_t* cb8, const uint8_t* cr8) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i centre = _mm_set1_epi16(128);
    const __m128i two = _mm_set1_epi16(2);
    __m128i xb = _mm_sub_epi16(
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb8)), zero), centre);
    __m128i xr = _mm_sub_epi16(
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr8)), zero), centre);
    ChromaTerms t;
    // (91882 x + 32768) >> 16 = x + ((26346 x + 32768) >> 16)
    t.red = _mm_add_epi16(
        xr, HighHalf(_mm_unpacklo_epi16(xr, two), _mm_unpackhi_epi16(xr, two),
                     _mm_set_epi16(16384, 26346, 16384, 26346, 16384, 26346, 16384, 26346)));
    // (116130 x + 32768) >> 16 = 2 x + ((-14942 x + 32768) >> 16)
    t.blue = _mm_add_epi16(
        _mm_add_epi16(xb, xb),
        HighHalf(_mm_unpacklo_epi16(xb, two), _mm_unpackhi_epi16(xb, two),
                 _mm_set_epi16(16384, -14942, 16384, -14942, 16384, -14942, 16384, -14942)));
    // (-46802 xr - 22554 xb + 32768) >> 16 = -xr + ((18734 xr - 22554 xb + 32768) >> 16)
    const __m128i greenConstants =
        _mm_set_epi16(-22554, 18734, -22554, 18734, -22554, 18734, -22554, 18734);
    // The green pairs already carry xr and xb, which leaves no place for the rounding half, so it
    // is added separately.
    const __m128i half = _mm_set1_epi32(32768);
    __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi16(xr, xb), greenConstants);
    __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi16(xr, xb), greenConstants);
    lo = _mm_srai_epi32(_mm_add_epi32(lo, half), 16);
    hi = _mm_srai_epi32(_mm_add_epi32(hi, half), 16);
    t.green = _mm_sub_epi16(_mm_packs_epi32(lo, hi), xr);
    return t;
}

// Each term twice, for horizontally doubled chroma: lanes 0-3 (left) or 4-7 (right).
inline ChromaTerms Doubled(const ChromaTerms& t, bool right) {
    // Interleaving a register with itself repeats each lane: a b c d becomes a a b b c c d d.
    if (right)
        return {_mm_unpackhi_epi16(t.red, t.red), _mm_unpackhi_epi16(t.green, t.green),
                _mm_unpackhi_epi16(t.blue, t.blue)};
    return {_mm_unpacklo_epi16(t.red, t.red), _mm_unpacklo_epi16(t.green, t.green),
            _mm_unpacklo_epi16(t.blue, t.blue)};
}

// Eight pixels R, G, B, 0 from eight luma samples and their chroma terms.
inline void Emit8(const uint8_t* y8, const ChromaTerms& t, uint8_t* out) {
    // Luma plus a chroma term stays well inside 16 bits, and packus then clamps it to 0..255 as
    // ClampSample does. The call writes 32 bytes.
    const __m128i zero = _mm_setzero_si128();
    __m128i y = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(y8)), zero);
    __m128i r = _mm_packus_epi16(_mm_add_epi16(y, t.red), zero);
    __m128i g = _mm_packus_epi16(_mm_add_epi16(y, t.green), zero);
    __m128i b = _mm_packus_epi16(_mm_add_epi16(y, t.blue), zero);
    __m128i rg = _mm_unpacklo_epi8(r, g);
    __m128i b0 = _mm_unpacklo_epi8(b, zero);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(rg, b0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi16(rg, b0));
}

// One row of colour MCUs, eight pixels at a time.
inline void ConvertColourRow(McuKind kind, const JpegColourTables&, const McuLineSamples& at,
                             int mcusPerRow, uint8_t* line0, uint8_t* line1) {
    // An MCU advances the output by 32 bytes when it is 8 pixels wide and by 64 when it is 16.
    // line1 is written only by the kinds two blocks high.
    switch (kind) {
        case McuKind::Grey:  // copied by ConvertMcuRow
            break;
        case McuKind::Colour1x1:
            for (int m = 0; m < mcusPerRow; ++m) {
                size_t o = m * at.mcuBytes;
                Emit8(at.luma + o, Terms(at.cb + o, at.cr + o), line0 + m * 32);
            }
            break;
        case McuKind::Colour2x1:
            for (int m = 0; m < mcusPerRow; ++m) {
                size_t o = m * at.mcuBytes;
                ChromaTerms t = Terms(at.cb + o, at.cr + o);
                Emit8(at.luma + o, Doubled(t, false), line0 + m * 64);
                Emit8(at.lumaRight + o, Doubled(t, true), line0 + m * 64 + 32);
            }
            break;
        case McuKind::Colour1x2:
            for (int m = 0; m < mcusPerRow; ++m) {
                size_t o = m * at.mcuBytes;
                ChromaTerms t = Terms(at.cb + o, at.cr + o);
                Emit8(at.luma + o, t, line0 + m * 32);
                Emit8(at.luma + o + 8, t, line1 + m * 32);
            }
            break;
        case McuKind::Colour2x2:
            for (int m = 0; m < mcusPerRow; ++m) {
                size_t o = m * at.mcuBytes;
                ChromaTerms t = Terms(at.cb + o, at.cr + o);
                // Both output lines use these same terms, so the chroma is computed once for 32
                // pixels.
                ChromaTerms left = Doubled(t, false), right = Doubled(t, true);
                uint8_t* out0 = line0 + m * 64;
                uint8_t* out1 = line1 + m * 64;
                Emit8(at.luma + o, left, out0);
                Emit8(at.lumaRight + o, right, out0 + 32);
                Emit8(at.luma + o + 8, left, out1);
                Emit8(at.lumaRight + o + 8, right, out1 + 32);
            }
            break;
    }
}

}  // namespace

#else

namespace {

// One row of colour MCUs, a pixel at a time through the tables.
inline void ConvertColourRow(McuKind kind, const JpegColourTables& t, const McuLineSamples& at,
                             int mcusPerRow, uint8_t* line0, uint8_t* line1) {
    switch (kind) {
        case McuKind::Colour1x1:
            for (int m = 0; m < mcusPerRow; ++m) {
                size_t o = m * at.mcuBytes;
                const uint8_t *y = at.luma + o, *cb = at.cb + o, *cr = at.cr + o;
                uint8_t* out = line0 + m * 32;
                for (int x = 0; x < 8; ++x) Pixel(t, y[x], cb[x], cr[x], out + x * 4);
            }
            break;
        case McuKind::Colour2x1:
            for (int m = 0; m < mcusPerRow; ++m) {
                size_t o = m * at.mcuBytes;
                const uint8_t *cb = at.cb + o, *cr = at.cr + o;
                uint8_t* out = line0 + m * 64;
                for (int half = 0; half < 2; ++half) {
                    const uint8_t* y = (half ? at.lumaRight : at.luma) + o;
                    for (int x = 0; x < 8; ++x) {
                        // Two neighbouring pixels share a chroma sample, and the right block uses
                        // samples 4 to 7: half = 1 and x = 5 give c = 6.
                        int c = half * 4 + x / 2;
                        Pixel(t, y[x], cb[c], cr[c], out + (half * 8 + x) * 4);
                    }
                }
            }
            break;
        case McuKind::Colour1x2:
            for (int m = 0; m < mcusPerRow; ++m) {
                size_t o = m * at.mcuBytes;
                const uint8_t *y = at.luma + o, *cb = at.cb + o, *cr = at.cr + o;
                for (int x = 0; x < 8; ++x) {
                    Pixel(t, y[x], cb[x], cr[x], line0 + (m * 8 + x) * 4);
                    Pixel(t, y[8 + x], cb[x], cr[x], line1 + (m * 8 + x) * 4);
                }
            }
            break;
        case McuKind::Colour2x2:
            for (int m = 0; m < mcusPerRow; ++m) {
                size_t o = m * at.mcuBytes;
                const uint8_t *cb = at.cb + o, *cr = at.cr + o;
                for (int half = 0; half < 2; ++half) {
                    const uint8_t* y = (half ? at.lumaRight : at.luma) + o;
                    uint8_t* out0 = line0 + (m * 16 + half * 8) * 4;
                    uint8_t* out1 = line1 + (m * 16 + half * 8) * 4;
                    for (int x = 0; x < 8; x += 2) {
                        // One chroma sample serves a square of four pixels, repeated without
                        // interpolation.
                        int c = half * 4 + x / 2;
                        Pixel(t, y[x], cb[c], cr[c], out0 + x * 4);
                        Pixel(t, y[x + 1], cb[c], cr[c], out0 + x * 4 + 4);
                        Pixel(t, y[8 + x], cb[c], cr[c], out1 + x * 4);
                        // Offset 9 is the next luma row, 8, plus the right-hand pixel, 1.
                        Pixel(t, y[9 + x], cb[c], cr[c], out1 + x * 4 + 4);
                    }
                }
            }
            break;
        case McuKind::Grey:  // copied by ConvertMcuRow
            break;
    }
}

}  // namespace

#endif

// Converts one line, or two for the kinds two blocks high, where row then advances by 2. Whole
// MCUs are written, so the line buffers must have room for mcusPerRow of them even if the image is
// narrower. Grey output takes one byte per pixel, colour four.
void ConvertMcuRow(McuKind kind, const JpegColourTables& t, const uint8_t* samples, int row,
                   int mcusPerRow, uint8_t* line0, uint8_t* line1) {
    const McuLineSamples at = LineSamples(kind, samples, row);
    if (kind == McuKind::Grey) {
        for (int m = 0; m < mcusPerRow; ++m) std::memcpy(line0 + m * 8, at.luma + m * 64, 8);
        return;
    }
    ConvertColourRow(kind, t, at, mcusPerRow, line0, line1);
}
