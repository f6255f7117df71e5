// The committed media: reproducible from the tools, readable by our JPEG decoder's subset, laid
// out as the texture font expects, and a track whose spectrum drives the picture.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "media_audio.h"
#include "media_generators.h"
#include "media_image.h"
#include "media_music.h"

namespace {
// Without the variable, paths start at the current folder, so the tests must then run from the top
// of the source tree.
std::string SourceDir() {
    const char* dir = std::getenv("LF_SOURCE_DIR");
    return dir ? dir : ".";
}

std::string Asset(const std::string& name) {
    return SourceDir() + "/assets/" + name;
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<unsigned char> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Paths that hold both below the assets folder and below the folder the tool writes to.
const char* const kGenerated[] = {
    "music/Lumenfair05.ogg",
    "textures/font1l.jpg",
    "textures/font1.ini",
    "textures/lumenfair.jpg",
    "textures/superfilm3.jpg",
    "textures/canopy.jpg",
    "preview.png",
};

TEST(Media, ToolsRegenerateEveryFileByteForByte) {
    const char* build = std::getenv("LF_BUILD_DIR");
    ASSERT_NE(build, nullptr) << "LF_BUILD_DIR not set";
    // `mkdtemp` writes the name it picked over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/lumenfair-media-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string out = pattern;
    const std::string command = std::string(build) + "/lumenfair-media " + out + " > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    for (const char* name : kGenerated) {
        std::vector<unsigned char> fresh = ReadAll(out + "/" + name),
                                   committed = ReadAll(Asset(name));
        // Two unreadable files would compare equal, so the committed one must have content.
        EXPECT_FALSE(committed.empty()) << name;
        // Compared inside `EXPECT_TRUE` so that a difference prints the file's name and not the
        // bytes of both files.
        EXPECT_TRUE(fresh == committed) << name << " differs from a fresh run of lumenfair-media";
    }
    std::system(("rm -rf " + out).c_str());
}

// The Windows programs' icon is committed (their cross build cannot run the tool): it must be
// what the tool makes of the committed logo.
TEST(Media, WindowsIconIsTheCommittedLogo) {
    char pattern[] = "/tmp/lumenfair-icon-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string fresh = std::string(pattern) + "/lumenfair.ico";
    // Calls the generator directly, so this test needs no build folder.
    ASSERT_TRUE(MakeWindowsIcon(SourceDir() + "/assets", fresh));
    EXPECT_TRUE(ReadAll(fresh) == ReadAll(SourceDir() + "/packaging/windows/lumenfair.ico"))
        << "packaging/windows/lumenfair.ico differs from lumenfair-media --windows-icon";
    // `rmdir` removes empty folders only, so the icon has to go first.
    std::remove(fresh.c_str());
    rmdir(pattern);
}

struct JpegCase {
    const char* name;
    int width, height;
};

// Frame header facts from the markers: SOF type, size and sampling factors.
struct FrameHeader {
    // A `sof` of -1 means that no frame header was found.
    int sof = -1, width = 0, height = 0, components = 0;
    int sampling[3] = {};
};

// Walks the marker segments from just after the two-byte start marker until it meets a frame
// header. It gives up with `sof` at -1 when a segment does not begin with 0xFF or the data ends.
FrameHeader ReadFrameHeader(const std::vector<unsigned char>& f) {
    FrameHeader h;
    size_t i = 2;
    while (i + 4 <= f.size() && f[i] == 0xFF) {
        int marker = f[i + 1];
        size_t length = (f[i + 2] << 8) | f[i + 3];
        // 0xC0 to 0xCF are frame headers except for three: 0xC4 defines Huffman tables, 0xC8 is
        // reserved and 0xCC sets arithmetic coding.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
            marker != 0xCC) {
            h.sof = marker;
            h.height = (f[i + 5] << 8) | f[i + 6];
            h.width = (f[i + 7] << 8) | f[i + 8];
            h.components = f[i + 9];
            // Component entries start at `i + 10` and take three bytes: id, sampling factors,
            // table number. The sampling bytes are therefore at `i + 11`, `i + 14` and `i + 17`.
            // The array has room for three, whatever the count says.
            for (int c = 0; c < 3 && c < h.components; ++c) h.sampling[c] = f[i + 11 + 3 * c];
            return h;
        }
        // The length counts its own two bytes but not the marker's: a segment at 2 with length 16
        // is followed by one at 20.
        i += 2 + length;
    }
    return h;
}

TEST(Media, JpegsAreBaselineColourFilesThatDjpegReads) {
    const JpegCase cases[] = {{"textures/font1l.jpg", 1024, 1024},
                              {"textures/lumenfair.jpg", 512, 512},
                              {"textures/superfilm3.jpg", 512, 512},
                              {"textures/canopy.jpg", 256, 256}};
    for (const JpegCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> f = ReadAll(Asset(c.name));
        ASSERT_GT(f.size(), 4u);
        EXPECT_EQ(f[0], 0xFF);
        EXPECT_EQ(f[1], 0xD8);
        FrameHeader h = ReadFrameHeader(f);
        EXPECT_EQ(h.sof, 0xC0) << "baseline Huffman frame expected";
        EXPECT_EQ(h.width, c.width);
        EXPECT_EQ(h.height, c.height);
        // At three bytes a pixel, such a width makes each row a multiple of four bytes long, which
        // fits OpenGL's default unpack alignment.
        EXPECT_EQ(h.width % 4, 0);
        EXPECT_EQ(h.components, 3);
        // The high half is the horizontal factor, the low half the vertical one. With both colour
        // components at 0x11, a first value of 0x11 means full colour resolution and 0x22 means
        // colour halved both ways.
        EXPECT_TRUE(h.sampling[0] == 0x11 || h.sampling[0] == 0x22);
        EXPECT_EQ(h.sampling[1], 0x11);
        EXPECT_EQ(h.sampling[2], 0x11);
        const std::string command = "djpeg -outfile /dev/null " + Asset(c.name) + " 2>&1";
        // djpeg also exits with a non-zero code for mere warnings, so damaged data it can get past
        // still fails.
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }
}

// Widths as the texture-font loader reads them: two words, then "code separator width" x 255.
std::vector<int> ReadFontWidths() {
    std::ifstream in(Asset("textures/font1.ini"));
    std::string word;
    in >> word >> word;
    std::vector<int> widths;
    for (int i = 0; i < 255; ++i) {
        int code = 0, width = 0;
        char separator = 0;
        // Reading stops at the first entry that does not parse, and the short result then fails
        // the size check in the test. A line such as "65=40" is kept as 41, one more than the file
        // says.
        if (!(in >> code >> separator >> width)) break;
        EXPECT_EQ(code, i);
        widths.push_back(width + 1);
    }
    return widths;
}

TEST(Media, FontDescriptionHasAWidthForEveryCode) {
    std::vector<int> widths = ReadFontWidths();
    ASSERT_EQ(widths.size(), 255u);
    // Printable ASCII here, and in the next line the Greek range that begins with capital alpha at
    // 193.
    for (int c = 32; c < 127; ++c) EXPECT_GT(widths[c], 4) << c;
    for (int c = 193; c <= 250; ++c) EXPECT_GT(widths[c], 4) << c;
    EXPECT_GT(widths['W'], widths['i']);
    EXPECT_GT(widths[16], 0);
    // The longest invitation line must fit the view: the pen starts at -110 and the view ends
    // near +113 (pen step 0.83 x 0.99 x width x size / cell).
    const std::string longest = "Bring your equipment ! Bring your productions !  ";
    double pen = -110;
    // A width of 40 moves the pen by 0.83 x 0.99 x 40 x 16 / 64, about 8.2. The limit of 105
    // leaves some room before the edge near 113.
    for (unsigned char ch : longest) pen += 0.83 * 0.99 * widths[ch] * 16 / 64.0;
    EXPECT_LT(pen, 105);
}

TEST(Media, AtlasGlyphsSitCentredInTheirCells) {
    Canvas atlas(1, 1);
    ASSERT_TRUE(ReadJpeg(Asset("textures/font1l.jpg"), &atlas));
    // Measures one cell of the 16 by 16 grid: the summed brightness, its horizontal centre and the
    // brightest border pixel. 'H' is code 72, so its cell starts at x 512, y 256.
    auto cell = [&](int code, double* sum, double* centroidX, double* edge) {
        int ox = (code % 16) * 64, oy = (code / 16) * 64;
        double mass = 0, mx = 0, border = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                double v = atlas.At(ox + x, oy + y).g;
                // Pixels are weighed at their centres, so an evenly filled cell has its centroid
                // at exactly 32. An empty cell has no mass, and the division is then avoided by
                // returning 0.
                mass += v, mx += v * (x + 0.5);
                if (x == 0 || y == 0 || x == 63 || y == 63) border = std::max(border, v);
            }
        *sum = mass, *centroidX = mass > 0 ? mx / mass : 0, *edge = border;
    };
    double sum, cx, edge;
    cell(16, &sum, &cx, &edge);
    EXPECT_GT(sum, 500) << "cursor block";
    cell(' ', &sum, &cx, &edge);
    EXPECT_LT(sum, 20) << "space";
    for (int code :
         std::vector<int>{'O', 'H', 'o', '0', 0xD3 /* capital sigma */, 0xF9 /* omega */}) {
        cell(code, &sum, &cx, &edge);
        EXPECT_GT(sum, 100) << code;
        EXPECT_NEAR(cx, 32, 3) << code;
        EXPECT_LT(edge, 0.2) << code << " bleeds to the cell border";
    }
    // One baseline: the bottoms of H and x sit on the same row
    auto bottom = [&](int code) {
        int ox = (code % 16) * 64, oy = (code / 16) * 64;
        // Goes up from the last row to the first with a pixel over half brightness, so faint
        // smoothing and JPEG noise below the glyph do not count. An empty cell gives -1.
        for (int y = 63; y >= 0; --y)
            for (int x = 0; x < 64; ++x)
                if (atlas.At(ox + x, oy + y).g > 0.5) return y;
        return -1;
    };
    EXPECT_EQ(bottom('H'), bottom('x'));
    EXPECT_EQ(bottom('H'), bottom(0xC1 /* capital alpha */));
}

TEST(Media, TrackFollowsTheShowAndDrivesThePicture) {
    std::vector<float> pcm;
    int rate = 0;
    ASSERT_TRUE(DecodeOgg(Asset("music/Lumenfair05.ogg"), &pcm, &rate));
    EXPECT_EQ(rate, 44100);
    // The end lies far beyond the track, so the whole of it is measured.
    Loudness loud = MeasureLoudness(pcm, rate, 0, 1e9);
    EXPECT_GE(loud.seconds, 118.0);
    // Turns the peak into decibels below full scale: -0.5 dB is a peak of about 0.944.
    EXPECT_LE(20 * std::log10(loud.peak), -0.5) << "no headroom left: the decoded track clips";
    EXPECT_GT(loud.integratedLufs, -18.0);
    // Quiet while the letterbox opens; the main part clearly louder
    Loudness opening = MeasureLoudness(pcm, rate, 0, 3), main = MeasureLoudness(pcm, rate, 80, 98);
    // The opening must be at least 10 dB quieter than the main part.
    EXPECT_LT(opening.rmsDb, main.rmsDb - 10);
    // The logo band follows bin 3 cubed: kick hits must light it and it must fall between them
    struct Span {
        const char* name;
        double from, to;
    };
    // The main part is measured by itself as well, since a weak stretch there could be hidden in
    // the figures for the whole show.
    for (const Span& span : {Span{"show", 8, 114}, Span{"main part", 80, 114}}) {
        SCOPED_TRACE(span.name);
        SpectrumFigures f =
            MeasureSpectrum(pcm, rate, span.from, span.to, kBeatSeconds, kFirstBeatTime);
        // Cubing widens the gap: a hit at 0.3 gives 0.027, while the 0.05 allowed between hits
        // gives 0.000125, over 200 times less.
        EXPECT_GE(f.bin3HitMedian, 0.3);
        EXPECT_GE(f.bin3HitP90, 0.35);
        EXPECT_LE(f.bin3HitMax, 1.0);
        EXPECT_LE(f.bin3BetweenMedian, 0.05) << "the low band must fall between hits";
        EXPECT_LE(f.lowMaxOffHits, 0.07) << "bins 4-60 stay small away from the hits";
        EXPECT_GT(f.midInRange, 0.5) << "bins 26-200 mostly within 0.005-0.1";
        EXPECT_LT(f.midAbove, 0.01) << "bins 26-200 above 0.1 would flood the picture";
        EXPECT_GT(f.midMovement, 0.2);
    }
}
}  // namespace
