#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "image/texture_loading.h"
#include "platform/platform.h"
#include "render/engine_state.h"
#include "text/texture_font.h"

namespace {

struct TextureLoad {
    std::string file;
    int32_t slot;
};
// Kept in call order, which the load test below relies on.
std::vector<TextureLoad> textureLoads;

}  // namespace

// Link seam: the font loader's texture loads are recorded here instead of decoding files; the
// engine's own loader takes precedence only if something else pulls it into this test.
__attribute__((weak)) void LoadTextureFile(EngineState*, const char* fileName, int32_t slot) {
    textureLoads.push_back({fileName, slot});
}

namespace {

// A description with `records` records, code i having width widthOf(i) and the given separator.
std::string Description(int records, int (*widthOf)(int), const char* separator = "=") {
    std::ostringstream text;
    text << "[font] widths\n";
    for (int i = 0; i < records; ++i) text << i << separator << widthOf(i) << "\n";
    return text.str();
}

// Repeats every 60 codes, so code 65 gets width 5.
int Ramp(int code) {
    return code % 60;
}

// The array starts uninitialised, so the zero expected at code 255, which has no record, has to be
// written by the parser.
TEST(FontDescription, RecordsFillCodesInFileOrderWithWidthPlusOne) {
    std::istringstream in(Description(255, Ramp));
    int32_t widths[256];
    EXPECT_EQ(ParseFontDescription(in, widths), 255);
    for (int c = 0; c < 255; ++c) EXPECT_EQ(widths[c], Ramp(c) + 1) << c;
    EXPECT_EQ(widths[0], 1);  // a width of 0 is stored as 1
    EXPECT_EQ(widths[255], 0);
}

// The first record is "254 x 0" and must land at code 0 as width 1. Were the leading integer used
// as the code, widths[0] would come from the last record, "0 x 254", and be 255.
TEST(FontDescription, FirstIntegerDoesNotChooseTheCode) {
    std::ostringstream text;
    text << "a b\n";
    for (int i = 0; i < 255; ++i) text << (254 - i) << " x " << i << "\n";
    std::istringstream in(text.str());
    int32_t widths[256];
    ParseFontDescription(in, widths);
    for (int c = 0; c < 255; ++c) EXPECT_EQ(widths[c], c + 1) << c;
}

// The last separator spreads one record over three lines, so line ends count as blanks too.
// Checking code 254 as well as 65 shows that no separator was miscounted along the way, since one
// slip would shift every later width.
TEST(FontDescription, SeparatorWithOrWithoutBlanksIsOneRecord) {
    for (const char* separator : {"=", " = ", "=\t", " ;", ",", "\n:\n"}) {
        SCOPED_TRACE(std::string("separator '") + separator + "'");
        std::istringstream in(Description(255, Ramp, separator));
        int32_t widths[256];
        EXPECT_EQ(ParseFontDescription(in, widths), 255);
        EXPECT_EQ(widths[65], Ramp(65) + 1);
        EXPECT_EQ(widths[254], Ramp(254) + 1);
    }
}

TEST(FontDescription, ShortOrBrokenDescriptionLeavesTheRestAtZero) {
    struct Case {
        const char* name;
        std::string text;
        int records;
    };
    // 2147483647 fits an int32_t, but width plus one does not, so that record is refused and the
    // count stays at 1. A bad record also ends the parse: after "1=wide" the valid "2=7" is not
    // used.
    const Case cases[] = {
        {"empty", "", 0},
        {"header only", "font widths\n", 0},
        {"three records", "font widths\n0=5\n1=6\n2=7\n", 3},
        {"cut inside a record", "font widths\n0=5\n1=6\n2=", 2},
        {"non-numeric width", "font widths\n0=5\n1=wide\n2=7\n", 1},
        {"width too large to store", "font widths\n0=5\n1=2147483647\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.text);
        int32_t widths[256];
        // Filling with 99 shows that the parser itself clears the codes it has no record for.
        std::fill(std::begin(widths), std::end(widths), 99);
        EXPECT_EQ(ParseFontDescription(in, widths), c.records);
        // Record i holds the width 5 + i, stored plus one: "2=7" gives 8.
        for (int i = 0; i < 256; ++i) EXPECT_EQ(widths[i], i < c.records ? 5 + i + 1 : 0) << i;
    }
}

class LoadTextureFontTest : public ::testing::Test {
protected:
    void SetUp() override {
        textureLoads.clear();
        // Named per process: ctest runs these tests side by side.
        path = std::string(::testing::TempDir()) + std::to_string(getpid()) +
               "_font_description_test.ini";
    }
    void TearDown() override { std::remove(path.c_str()); }
    std::string path;
};

TEST_F(LoadTextureFontTest, LoadsBothAtlasesAndTheExtraImageThenTheWidths) {
    std::ofstream(path) << Description(255, Ramp);
    LoadTextureFont(&engineState, "first.jpg", "second.jpg", "extra.jpg", path.c_str(), 3, 1024);
    ASSERT_EQ(textureLoads.size(), 3u);
    EXPECT_EQ(textureLoads[0].file, "first.jpg");
    EXPECT_EQ(textureLoads[0].slot, 89006);
    EXPECT_EQ(textureLoads[1].file, "second.jpg");
    EXPECT_EQ(textureLoads[1].slot, 89007);
    EXPECT_EQ(textureLoads[2].file, "extra.jpg");
    EXPECT_EQ(textureLoads[2].slot, kExtraFontImageSlot);
    const TextureFontTable& font = engineState.fonts[3];
    EXPECT_EQ(font.atlasSize, 1024);
    EXPECT_EQ(font.glyphWidth[65], Ramp(65) + 1);
    EXPECT_EQ(font.glyphWidth[255], 0);
}

// The box a description that cannot be used shows, as one line on stderr.
bool PrintBox(const char* text, const char* title, platform::MessageButtons, platform::MessageIcon,
              platform::MessageAnswer*) {
    // The death test below matches this exact layout on stderr, so a change here needs the same
    // change in its pattern.
    std::fprintf(stderr, "box [%s] %s\n", title, text);
    return true;
}

// Without its widths every line of the invitation would vanish: like a missing image, a
// description that cannot be read or holds no record ends the program with a box naming it.
TEST_F(LoadTextureFontTest, UnusableDescriptionEndsWithABoxNamingIt) {
    const std::string dir =
        std::string(::testing::TempDir()) + std::to_string(getpid()) + "_font_description_dir.ini";
    std::remove(dir.c_str());
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    struct Case {
        const char* what;
        const char* contents;  // null: the path is not a file written here
        std::string file;
        const char* caption;
        const char* why;  // the line after the name, as a pattern
    } cases[] = {
        {"missing", nullptr, "no/such/font.ini", "Ini", "No such file or directory"},
        {"a folder", nullptr, dir, "Ini", "Is a directory"},
        {"empty", "", path, "Ini !", "it is empty"},
        {"blank lines only", "\n\n  \n", path, "Ini !", "it is empty"},
        {"a header and no record", "[font] widths\n", path, "Ini !",
         "it holds no glyph width after its two header words"},
        {"words, no numbers", "this is not a font description\n", path, "Ini !",
         "its first record is not a number, a separator character and a width \\(it begins "
         "\"not\"\\)"},
        // A picture given as the description: its bytes are quoted escaped, and cut short.
        {"binary bytes", "\x89PNG \x1a\x0a \x01\x02\x1b[2J\xff\xfe\\JFIF0123456789abcdefghij\n",
         path, "Ini !",
         "its first record .*\\(it begins "
         "\"\\\\x01\\\\x02\\\\x1B\\[2J\\\\xFF\\\\xFE\\\\x5CJFIF0123456789a\\.\\.\\.\"\\)"},
    };
    platform::SetMessageBoxHook(PrintBox);
    for (const Case& c : cases) {
        if (c.contents) std::ofstream(path) << c.contents;
        const std::string box =
            "box \\[" + std::string(c.caption) + "\\] " + c.file + "\n" + c.why + "\n";
        EXPECT_EXIT(
            LoadTextureFont(&engineState, "a.jpg", "b.jpg", "c.jpg", c.file.c_str(), 2, 512),
            ::testing::ExitedWithCode(1), box)
            << c.what;
    }
    platform::SetMessageBoxHook(nullptr);
    rmdir(dir.c_str());
}

TEST_F(LoadTextureFontTest, ShortOrOddDescriptionKeepsWhatItCouldRead) {
    // The separator may differ from record to record: "1 x 6" is read as width 6 and stored as 7,
    // while "seven" ends the parse.
    std::ofstream(path) << "a b\n0=4\n1 x 6\n2 - seven\n3=9\n";
    // A stale width from an earlier load; code 7 has no record here, so the load must reset it to
    // 0.
    engineState.fonts[2].glyphWidth[7] = 33;
    LoadTextureFont(&engineState, "a.jpg", "b.jpg", "c.jpg", path.c_str(), 2, 512);
    EXPECT_EQ(textureLoads.size(), 3u);
    const TextureFontTable& font = engineState.fonts[2];
    EXPECT_EQ(font.atlasSize, 512);
    EXPECT_EQ(font.glyphWidth[0], 5);
    EXPECT_EQ(font.glyphWidth[1], 7);
    EXPECT_EQ(font.glyphWidth[2], 0) << "the parse stops at the first unreadable record";
    EXPECT_EQ(font.glyphWidth[7], 0);
}

// The number is checked before the first texture load. No description is written here, and
// TearDown's remove simply finds nothing.
TEST_F(LoadTextureFontTest, FontNumberOutsideTheTableLoadsNothing) {
    for (int32_t n : {-1, 16}) {
        LoadTextureFont(&engineState, "a.jpg", "b.jpg", "c.jpg", path.c_str(), n, 1024);
        EXPECT_TRUE(textureLoads.empty()) << n;
    }
}

}  // namespace
