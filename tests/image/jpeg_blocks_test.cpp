// Runs in the Windows tests too (under Wine): it needs no display and nothing Linux-only.
// Pixel stages: inverse transforms, quantiser prescaling, colour tables and converters.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "image/jpeg_decoder.h"

namespace {

// As long as the entries stay in 0..63, one direction is enough: if two zigzag positions shared a
// natural one, one of the 64 round trips would come back as the wrong k.
TEST(JpegBlocks, ZigzagTablesAreInverse) {
    for (int k = 0; k < 64; ++k) EXPECT_EQ(jpegNaturalToZigzag[jpegZigzagToNatural[k]], k);
}

// The entries are fixed point with 16384 as 1.0, so 22725 stands for about 1.387. Symmetry carries
// the checked first row over to the first column, which makes entry 8 also 22725; the prescale
// test below relies on that value.
TEST(JpegBlocks, AanScaleTableFirstRowAndSymmetry) {
    const int16_t firstRow[8] = {16384, 22725, 21407, 19266, 16384, 12873, 8867, 4520};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(aanScaleTable[i], firstRow[i]);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) EXPECT_EQ(aanScaleTable[r * 8 + c], aanScaleTable[c * 8 + r]);
}

TEST(JpegBlocks, PrescaleRoundsAndStoresAtNaturalPosition) {
    int16_t table[64] = {};
    PrescaleQuantValue(table, 0, 4);  // DC: 4 x 16384 / 4096
    EXPECT_EQ(table[0], 16);
    // 10 x 22725 + 2048 is 229298, and 229298 / 4096 is 55.98; the shift drops the fraction and
    // leaves 55.
    PrescaleQuantValue(table, 2, 10);  // zigzag 2 is row 1, column 0: (10 x 22725 + 2048) >> 12
    EXPECT_EQ(table[8], 55);
    // The last entry of the scale table is 1247 here, so the product is 81722145 and the stored
    // value 19952, which still fits int16_t.
    PrescaleQuantValue(table, 63, 65535);  // 16-bit quantiser, still exact in 32 bits
    EXPECT_EQ(table[63], int16_t((65535 * 1247 + 2048) >> 12));
}

TEST(JpegBlocks, AllZeroBlockIsMidGreyOnBothPaths) {
    int16_t coefficients[64] = {};
    int16_t prescaled[64];
    // The index is a zigzag position, and the 64 positions cover the whole block, so the
    // uninitialised table ends up completely filled.
    for (int k = 0; k < 64; ++k) PrescaleQuantValue(prescaled, k, 16);
    uint8_t fast[64], portable[64], accurate[64];
    FastInverseDct(coefficients, prescaled, fast);
    FastInverseDctPortable(coefficients, prescaled, portable);
    // Zeros are the same before and after dequantisation, so one array can serve all three
    // transforms. What remains is the level shift of 128, whatever the quantiser.
    AccurateInverseDct(coefficients, accurate);
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(fast[i], 128);
        EXPECT_EQ(portable[i], 128);
        EXPECT_EQ(accurate[i], 128);
    }
}

// A lone DC value d with quantiser q: floor(d q / 8) + 128 fast, ((4 d q + 16) >> 5) + 128
// accurate, both clamped; d = -1, q = 4 is where the two paths part (127 against 128).
TEST(JpegBlocks, LoneDcOnBothPaths) {
    auto clamp = [](int v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
    // C++ division truncates towards zero, but the fast path rounds down. For -4, plain division
    // would give 0, while -((4 + 7) / 8) gives -1.
    auto floorDiv8 = [](int v) { return v >= 0 ? v / 8 : -((-v + 7) / 8); };
    // The pairs cover both signs, fractions of 8 and both clamps: 100 x 16 / 8 + 128 is 328 and
    // becomes 255, and -100 gives -72 and becomes 0. The pair 7, 1 separates the paths as well:
    // floor(7 / 8) is 0, so fast gives 128, while (28 + 16) >> 5 is 1, so accurate gives 129.
    const int pairs[][2] = {{-1, 4}, {0, 4},    {1, 4},     {3, 8},    {-5, 16},  {7, 1},
                            {-7, 1}, {100, 16}, {-100, 16}, {2047, 1}, {-2048, 1}};
    for (const auto& pair : pairs) {
        int d = pair[0], q = pair[1];
        int expectFast = clamp(floorDiv8(d * q) + 128);
        int expectAccurate = clamp(((4 * d * q + 16) >> 5) + 128);
        // Literal results check the two formulas above independently of the decoder: -4 / 8 rounds
        // down to -1 on the fast path, while (-16 + 16) >> 5 is 0 on the accurate one.
        if (d == -1 && q == 4) {
            EXPECT_EQ(expectFast, 127);
            EXPECT_EQ(expectAccurate, 128);
        }
        int16_t prescaled[64] = {};
        PrescaleQuantValue(prescaled, 0, q);
        // The DC scale is 16384, exactly 4 x 4096, so the rounding term never reaches the result.
        EXPECT_EQ(prescaled[0], 4 * q);
        int16_t coefficients[64] = {};
        coefficients[0] = int16_t(d);
        uint8_t fast[64], portable[64], accurate[64];
        FastInverseDct(coefficients, prescaled, fast);
        FastInverseDctPortable(coefficients, prescaled, portable);
        coefficients[0] = int16_t(d * q);  // the accurate path takes dequantised values
        AccurateInverseDct(coefficients, accurate);
        for (int i = 0; i < 64; ++i) {
            ASSERT_EQ(fast[i], expectFast) << "d " << d << " q " << q;
            ASSERT_EQ(portable[i], expectFast) << "d " << d << " q " << q;
            ASSERT_EQ(accurate[i], expectAccurate) << "d " << d << " q " << q;
        }
    }
}

// The vector transform must give the 16-bit results of the lane-by-lane one, wrap-around
// included, so random and extreme inputs are compared byte for byte.
TEST(JpegBlocks, FastTransformMatchesPortableLanes) {
    // The fixed seed repeats the same generator sequence on every run. The standard leaves the
    // algorithm of uniform_int_distribution open, so a failing round number can be reproduced only
    // with the same standard library.
    std::mt19937 random(42);
    for (int round = 0; round < 20000; ++round) {
        int16_t coefficients[64], prescaled[64];
        // A quarter of the rounds use nearly the full 16-bit range to force wrap-around, a quarter
        // use 2047, and the other half stay within 63.
        int spread = round % 4 == 0 ? 32767 : round % 4 == 1 ? 2047 : 63;
        std::uniform_int_distribution<int> value(-spread, spread), quant(1, round % 3 ? 32 : 255);
        for (int k = 0; k < 64; ++k) {
            // Odd rounds clear the entries from 21 up. The full-range rounds are even and so keep
            // all 64 values, while the 2047 rounds are odd and therefore sparse.
            coefficients[k] = int16_t(k > 20 && round % 2 ? 0 : value(random));
            PrescaleQuantValue(prescaled, k, quant(random));
        }
        uint8_t fast[64], portable[64];
        FastInverseDct(coefficients, prescaled, fast);
        FastInverseDctPortable(coefficients, prescaled, portable);
        ASSERT_EQ(0, std::memcmp(fast, portable, 64)) << "round " << round;
    }
}

// A horizontal cosine at frequency 1 keeps every column equal and decreases left to right.
TEST(JpegBlocks, FirstHorizontalFrequencyFallsAcrossTheRow) {
    int16_t prescaled[64];
    for (int k = 0; k < 64; ++k) PrescaleQuantValue(prescaled, k, 16);
    int16_t coefficients[64] = {};
    coefficients[1] = 12;
    uint8_t fast[64], accurate[64];
    FastInverseDct(coefficients, prescaled, fast);
    // The fast path multiplies 12 by the quantiser 16 through its table; the accurate path has to
    // be given the product, 192.
    coefficients[1] = 12 * 16;
    AccurateInverseDct(coefficients, accurate);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(fast[y * 8 + x], fast[x]);
            EXPECT_EQ(accurate[y * 8 + x], accurate[x]);
            // One level of difference is allowed because the fast path rounds down where the
            // accurate one rounds to nearest.
            EXPECT_NEAR(fast[x], accurate[x], 1);
            // By the DCT formula the row runs from about 161 at the left to about 95 at the right,
            // with neighbours at least 5 levels apart, so rounding cannot make two of them equal.
            if (x > 0) {
                EXPECT_LT(accurate[x], accurate[x - 1]);
            }
        }
}

TEST(JpegBlocks, ColourTablesAtTheirEnds) {
    JpegColourTables tables;
    BuildColourTables(&tables);
    EXPECT_EQ(tables.crToRed[128], 0);
    // This gives 178, while Cr 0 below gives -179: the distances from 128 are 127 and -128, and
    // the shift rounds down.
    EXPECT_EQ(tables.crToRed[255], (91882 * 127 + 32768) >> 16);
    EXPECT_EQ(tables.crToRed[0], (91882 * -128 + 32768) >> 16);
    EXPECT_EQ(tables.cbToBlue[0], -227);
    EXPECT_EQ(tables.crToGreen[255], -46802 * 127);
    // The green entries stay unshifted. The half, 32768, sits in the Cb table, so the sum of both
    // entries is rounded once by its single shift by 16.
    EXPECT_EQ(tables.cbToGreen[128], 32768);
}

TEST(JpegBlocks, ColourConversions) {
    JpegColourTables tables;
    BuildColourTables(&tables);
    struct Case {
        int y, cb, cr, r, g, b;
    } cases[] = {
        {128, 128, 128, 128, 128, 128}, {100, 50, 200, 201, 75, 0},
        {128, 128, 255, 255, 37, 128},  {255, 255, 0, 76, 255, 255},
        {255, 128, 255, 255, 164, 255}, {0, 0, 128, 0, 44, 0},
    };
    // Clamping shows at both ends: Cb 50 pulls blue below 0 for Y 100, and Cb 255 pushes it above
    // 255 for Y 255. For Cr 255 green loses 91, hence 128 - 91 = 37 and 255 - 91 = 164.
    for (const Case& c : cases) {
        uint8_t rgb[3];
        ConvertPixel(tables, c.y, c.cb, c.cr, rgb);
        EXPECT_EQ(rgb[0], c.r) << c.y << " " << c.cb << " " << c.cr;
        EXPECT_EQ(rgb[1], c.g) << c.y << " " << c.cb << " " << c.cr;
        EXPECT_EQ(rgb[2], c.b) << c.y << " " << c.cb << " " << c.cr;
    }
}

// The line converters take the arithmetic route; every (Y, Cb, Cr) must match the tables, and
// the fourth byte of every pixel stays 0.
TEST(JpegBlocks, ConverterMatchesTablesForEveryColour) {
    JpegColourTables tables;
    BuildColourTables(&tables);
    const int mcus = 32;  // one MCU row of 1x1 MCUs: 8 pixels each
    // An MCU here is three blocks of 64 samples, Y then Cb then Cr, and yields 8 pixels of 4 bytes
    // per line. With 32 MCUs the line has 256 pixels, one for each Y.
    std::vector<uint8_t> samples(mcus * 192);
    std::vector<uint8_t> line(mcus * 32);
    for (int cr = 0; cr < 256; ++cr) {
        for (int cb = 0; cb < 256; ++cb) {
            // Lays out Y = 0..255 over the row, with this Cb and Cr.
            for (int m = 0; m < mcus; ++m)
                for (int x = 0; x < 8; ++x) {
                    samples[m * 192 + x] = uint8_t(m * 8 + x);
                    samples[m * 192 + 64 + x] = uint8_t(cb);
                    samples[m * 192 + 128 + x] = uint8_t(cr);
                }
            // Row 0 reads just the first 8 samples of each block, the ones filled above. This kind
            // produces one line per call, so no second buffer is passed.
            ConvertMcuRow(McuKind::Colour1x1, tables, samples.data(), 0, mcus, line.data(),
                          nullptr);
            for (int y = 0; y < 256; ++y) {
                uint8_t rgb[3];
                ConvertPixel(tables, y, cb, cr, rgb);
                const uint8_t* p = &line[y * 4];
                if (p[0] != rgb[0] || p[1] != rgb[1] || p[2] != rgb[2] || p[3] != 0)
                    FAIL() << "Y " << y << " Cb " << cb << " Cr " << cr;
            }
        }
    }
}

// Replicated chroma: where each luma and chroma sample lands for the four colour kinds.
TEST(JpegBlocks, ConvertersReplicateChroma) {
    JpegColourTables tables;
    BuildColourTables(&tables);
    struct Case {
        McuKind kind;
        int lumaH, lumaV;
    } cases[] = {{McuKind::Colour1x1, 1, 1},
                 {McuKind::Colour2x1, 2, 1},
                 {McuKind::Colour1x2, 1, 2},
                 {McuKind::Colour2x2, 2, 2}};
    for (const Case& c : cases) {
        const int mcus = 3, lumaBlocks = c.lumaH * c.lumaV, blocks = lumaBlocks + 2;
        const int mcuWidth = 8 * c.lumaH, mcuHeight = 8 * c.lumaV;
        std::vector<uint8_t> samples(mcus * blocks * 64);
        // Luma encodes its own position, Cb the chroma column, Cr the chroma row.
        for (int m = 0; m < mcus; ++m) {
            uint8_t* mcu = &samples[m * blocks * 64];
            // The largest value is 2 x 64 + 3 x 16 + 12 = 188, so nothing wraps in a byte. As 13
            // is no multiple of 8, vertically adjacent samples differ too, and reading the wrong
            // row shows.
            for (int b = 0; b < lumaBlocks; ++b)
                for (int i = 0; i < 64; ++i) mcu[b * 64 + i] = uint8_t(m * 64 + b * 16 + i % 13);
            for (int i = 0; i < 64; ++i) {
                mcu[lumaBlocks * 64 + i] = uint8_t(100 + m * 8 + i % 8);
                mcu[(lumaBlocks + 1) * 64 + i] = uint8_t(100 + i / 8);
            }
        }
        std::vector<uint8_t> line0(mcus * mcuWidth * 4), line1(mcus * mcuWidth * 4);
        for (int row = 0; row < mcuHeight; ++row) {
            bool pair = c.lumaV == 2;
            // Kinds with two luma rows fill two lines per call, so they are called for even rows
            // only; the odd row is then checked from line1.
            if (pair && row % 2) continue;
            ConvertMcuRow(c.kind, tables, samples.data(), row, mcus, line0.data(), line1.data());
            for (int part = 0; part < (pair ? 2 : 1); ++part) {
                int r = row + part;
                const std::vector<uint8_t>& line = part ? line1 : line0;
                for (int px = 0; px < mcus * mcuWidth; ++px) {
                    int m = px / mcuWidth, x = px % mcuWidth;
                    // Luma blocks lie row by row within the MCU. In a 2x2 MCU, row 9 and x 12 fall
                    // in block 1 x 2 + 1 = 3, at its row 1 and column 4.
                    int block = (r / 8) * c.lumaH + x / 8;
                    const uint8_t* mcu = &samples[m * blocks * 64];
                    int y = mcu[block * 64 + (r % 8) * 8 + x % 8];
                    // Scales the pixel position down to the 8 x 8 chroma block: in a 2x2 MCU, x 12
                    // and row 9 use chroma column 6 and row 4, so each chroma sample covers 2 x 2
                    // pixels.
                    int cx = x * 8 / mcuWidth, cy = r * 8 / mcuHeight;
                    int cb = mcu[lumaBlocks * 64 + cy * 8 + cx];
                    int cr = mcu[(lumaBlocks + 1) * 64 + cy * 8 + cx];
                    uint8_t rgb[3];
                    ConvertPixel(tables, y, cb, cr, rgb);
                    ASSERT_EQ(0, std::memcmp(&line[px * 4], rgb, 3))
                        << "kind " << int(c.kind) << " row " << r << " pixel " << px;
                }
            }
        }
    }
}

}  // namespace
