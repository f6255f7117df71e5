/*
 * Draws lines of text with DrawTextLine in feedback mode and checks where each glyph cell lands,
 * which atlas cell it shows, its colour and the texture left bound. Draw captures the polygons,
 * ToCells reduces them to one Cell per quad, and the tests compare these with values worked out
 * from the character code and the glyph widths. The fonts and texture slots live in the global
 * engineState, so the fixture sets the ones it needs before each test. Two parameterised suites
 * build on that fixture for accents and for uneven widths.
 */
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "gl_fixture.h"
#include "render/engine_state.h"
#include "text/texture_font.h"

namespace {

using texttest::CapturePolygons;
using texttest::FedPolygon;
using texttest::kViewSide;

// One drawn glyph cell, back in the object coordinates the line was drawn in.
struct Cell {
    int xL, xR, yBot, yTop;
    float left, right, bottom, top;  // texture cell
    float sAtLeftTop, tAtLeftTop;    // texture coordinates at the corner (xL, yTop)
    float r, g, b;
};

// Works from the extremes of all corners, so neither the corner order nor the two corners repeated
// by a pair of triangles matter.
Cell ToCell(const std::vector<texttest::FedVertex>& corners) {
    Cell c{};
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    float minS = 1e9f, maxS = -1e9f, minT = 1e9f, maxT = -1e9f;
    for (const auto& v : corners) {
        minX = std::min(minX, v.x), maxX = std::max(maxX, v.x);
        minY = std::min(minY, v.y), maxY = std::max(maxY, v.y);
        minS = std::min(minS, v.s), maxS = std::max(maxS, v.s);
        minT = std::min(minT, v.t), maxT = std::max(maxT, v.t);
    }
    // The extremes lose the orientation of the texture, so the corner at the left and largest y is
    // looked up again. Exact comparison works because minX and maxY were copied from these same
    // vertices.
    for (const auto& v : corners) {
        if (v.x == minX && v.y == maxY) c.sAtLeftTop = v.s, c.tAtLeftTop = v.t;
    }
    // Half the view is 200, so window x 88 becomes object x -112. Rounding absorbs small float
    // errors from the transform.
    const float half = kViewSide / 2;
    c.xL = static_cast<int>(std::lround(minX - half));
    c.xR = static_cast<int>(std::lround(maxX - half));
    c.yBot = static_cast<int>(std::lround(minY - half));
    c.yTop = static_cast<int>(std::lround(maxY - half));
    c.left = minS, c.right = maxS, c.bottom = minT, c.top = maxT;
    // One corner's colour stands for the whole cell.
    c.r = corners[0].r, c.g = corners[0].g, c.b = corners[0].b;
    return c;
}

// Quads come back whole or as pairs of triangles; either way, one cell per quad.
std::vector<Cell> ToCells(const std::vector<FedPolygon>& polygons) {
    std::vector<Cell> cells;
    for (size_t i = 0; i < polygons.size(); ++i) {
        if (polygons[i].size() >= 4) {
            cells.push_back(ToCell(polygons[i]));
        } else if (i + 1 < polygons.size()) {
            // Two successive triangles are taken as the halves of one quad, and the extra
            // increment skips the second. A last triangle without a partner gives no cell.
            std::vector<texttest::FedVertex> corners = polygons[i];
            corners.insert(corners.end(), polygons[i + 1].begin(), polygons[i + 1].end());
            cells.push_back(ToCell(corners));
            ++i;
        }
    }
    return cells;
}

// The atlas is a grid of 16 by 16 cells in code order. 'A' is 65, so it is in column 1 and its
// left edge is 1/16 = 0.0625.
float CellLeft(int code) {
    return (code % 16) / 16.0f;
}
// Rows count down from the top while t grows upwards. For 'A', 65 / 16 is row 4, so the bottom
// edge is (15 - 4) / 16 = 0.6875.
float CellBottom(int code) {
    return (15 - code / 16) / 16.0f;
}

class TextLineTest : public texttest::GlFixture {
protected:
    void SetUp() override {
        GlFixture::SetUp();
        // The textures get names but no images: feedback reports coordinates and the binding can
        // be queried without texels.
        glGenTextures(2, atlases);
        engineState.textureSlotBase = 0;
        engineState.ResolveSlot(kFontAtlasSlot) = atlases[0];
        engineState.ResolveSlot(kFontAtlasSlot + 1) = atlases[1];
        TextureFontTable& font = engineState.fonts[0];
        font.atlasSize = 1024;
        // Equal widths keep the pen steps even, so a test that cares about widths must set its own
        // after this.
        for (int c = 0; c < 256; ++c) font.glyphWidth[c] = 41;
        // Starts with texturing off and nothing bound, so that what a test finds afterwards was
        // set by the drawing.
        glDisable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    void TearDown() override { glDeleteTextures(2, atlases); }

    // Draws from x = -110 at size 16 with a width factor of 1. The progress is the typed fraction
    // of the line, and the colour is set as the current GL colour beforehand.
    std::vector<Cell> Draw(const std::string& text, double progress, float r, float g, float b,
                           int y = 0) {
        const double widthFactor = 1.0;
        glColor3f(r, g, b);
        return ToCells(CapturePolygons(
            [&] { DrawTextLine(&engineState, text, -110, y, 16, &widthFactor, 0, &progress); }));
    }
    GLint BoundTexture() {
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        return bound;
    }

    GLuint atlases[2] = {};
};

TEST_F(TextLineTest, NothingTypedShowsOnlyTheDarkCursor) {
    const auto cells = Draw("Hello", 0.0, 1, 1, 1);
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_FLOAT_EQ(cells[0].left, CellLeft(kCursorGlyph));
    EXPECT_FLOAT_EQ(cells[0].bottom, CellBottom(kCursorGlyph));
    // The glow follows sin(pi p), which is 0 before typing starts.
    EXPECT_FLOAT_EQ(cells[0].r, 0.0f);
    EXPECT_FLOAT_EQ(cells[0].g, 0.0f);
    EXPECT_FLOAT_EQ(cells[0].b, 0.0f);
    // The cursor comes from the second atlas and is drawn last, so that atlas stays bound; a fully
    // typed line leaves the first one.
    EXPECT_EQ(BoundTexture(), static_cast<GLint>(atlases[1]));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
}

// At progress 1 the brightness (2 - 2p)^3 + 1 has fallen to 1, so the colour is unchanged. There
// are 15 characters and 15 cells: spaces get a cell too, and no cursor follows.
TEST_F(TextLineTest, FullyTypedLineSettlesToTheCurrentColour) {
    const std::string text = "Lumenfair 2005 ";
    const auto cells = Draw(text, 1.0, 0.2f, 0.4f, 0.1f);
    ASSERT_EQ(cells.size(), text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        SCOPED_TRACE(i);
        const int code = static_cast<unsigned char>(text[i]);
        EXPECT_FLOAT_EQ(cells[i].left, CellLeft(code));
        EXPECT_FLOAT_EQ(cells[i].right, CellLeft(code) + 1.0f / 16);
        EXPECT_FLOAT_EQ(cells[i].bottom, CellBottom(code));
        EXPECT_FLOAT_EQ(cells[i].top, CellBottom(code) + 1.0f / 16);
        EXPECT_NEAR(cells[i].r, 0.2f, 1e-6);
        EXPECT_NEAR(cells[i].g, 0.4f, 1e-6);
        EXPECT_NEAR(cells[i].b, 0.1f, 1e-6);
    }
    EXPECT_EQ(BoundTexture(), static_cast<GLint>(atlases[0]));
}

TEST_F(TextLineTest, HalfTypedLineIsBrightWithAGlowingCursor) {
    const auto cells = Draw("0123456789", 0.5, 0.1f, 0.2f, 0.05f);
    // Half of ten characters is five typed glyphs, and the cursor takes the sixth place.
    ASSERT_EQ(cells.size(), 6u);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(cells[i].left, CellLeft('0' + i));
        EXPECT_NEAR(cells[i].r, 0.2f, 1e-6);  // (2 - 2p)^3 + 1 = 2 at half way
        EXPECT_NEAR(cells[i].g, 0.4f, 1e-6);
        EXPECT_NEAR(cells[i].b, 0.1f, 1e-6);
    }
    // The sine is 1 at half way and drops out: 1.4 * 0.35 = 0.49, which gives a cursor colour of
    // about (0.147, 0.49, 0.343).
    const float glow = 1.4f * 0.35f;
    EXPECT_FLOAT_EQ(cells[5].left, CellLeft(kCursorGlyph));
    EXPECT_FLOAT_EQ(cells[5].bottom, CellBottom(kCursorGlyph));
    EXPECT_NEAR(cells[5].r, 0.3f * glow, 1e-6);
    EXPECT_NEAR(cells[5].g, glow, 1e-6);
    EXPECT_NEAR(cells[5].b, 0.7f * glow, 1e-6);
    EXPECT_EQ(BoundTexture(), static_cast<GLint>(atlases[1]));
}

TEST_F(TextLineTest, EmptyLineDrawsNothing) {
    for (double progress : {0.0, 0.3, 1.0}) EXPECT_TRUE(Draw("", progress, 1, 1, 1).empty());
}

TEST_F(TextLineTest, ProgressPastTheEndStaysInsideTheLine) {
    EXPECT_EQ(Draw("abc", 1.7, 0.1f, 0.1f, 0.1f).size(), 3u);
}

TEST_F(TextLineTest, CellsStandUprightAndThePenAdvancesByTheGlyphWidth) {
    // Width 41 gives 40.59 atlas pixels after the 0.99 squeeze: 8.422 units at size 16.
    const double advance = 0.83 * 0.25 * 41 * 0.99;
    EXPECT_NEAR(advance, 8.422, 5e-4);
    // Half of the cell's unused width, scaled: (64 - 40.59) * 0.25 * 0.415 is about 2.43. Each
    // cell is moved left by this and the pen gets it back afterwards, so cells stay one plain
    // advance apart.
    const double shift = 0.415 * 0.25 * (64 - 41 * 0.99);
    // The second height shows that the cells follow y: at 11 they span 3 to 19.
    for (int y : {0, 11}) {
        SCOPED_TRACE(y);
        const auto cells = Draw("AAAAAAAAAAAA", 1.0, 0.5f, 0.5f, 0.5f, y);
        ASSERT_EQ(cells.size(), 12u);
        for (size_t k = 0; k < cells.size(); ++k) {
            SCOPED_TRACE(k);
            const double pen = -110 - shift + k * advance;
            EXPECT_EQ(cells[k].xL, static_cast<int>(pen));  // toward zero: -112.43 gives -112
            EXPECT_EQ(cells[k].xR, static_cast<int>(pen + 16));
            EXPECT_EQ(cells[k].yTop, y + 8);
            EXPECT_EQ(cells[k].yBot, y - 8);
            // The glyph's foot is at the larger y: texture bottom meets yTop.
            EXPECT_FLOAT_EQ(cells[k].sAtLeftTop, CellLeft('A'));
            EXPECT_FLOAT_EQ(cells[k].tAtLeftTop, CellBottom('A'));
        }
    }
}

// A factor of 5 must place the cells exactly as 1.3 does. Four letters are drawn so that a
// difference in the pen step would add up and show.
TEST_F(TextLineTest, WideningIsLimited) {
    const double wide = 5.0, limit = 1.3, progress = 1.0;
    glColor3f(1, 1, 1);
    auto xLefts = [&](const double* factor) {
        std::vector<int> xs;
        for (const Cell& c : ToCells(CapturePolygons(
                 [&] { DrawTextLine(&engineState, "WWWW", 0, 0, 16, factor, 0, &progress); })))
            xs.push_back(c.xL);
        return xs;
    };
    EXPECT_EQ(xLefts(&wide), xLefts(&limit));
}

struct AccentCase {
    const char* name;
    std::string text;
    double progress;
    std::vector<int> codes;  // cell codes in drawing order; 180 is the accent over the cell before
};

// Found by GoogleTest through argument lookup, so a failure prints the case's name instead of the
// struct's raw bytes.
void PrintTo(const AccentCase& c, std::ostream* out) {
    *out << c.name;
}

// TextLineTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class AccentTest : public TextLineTest, public ::testing::WithParamInterface<AccentCase> {};

// A ';' directly before an accent byte is not drawn: the pair becomes the letter's cell followed
// by the accent's cell. Before any other byte, or at the end, the ';' stays an ordinary glyph.
TEST_P(AccentTest, SemicolonBeforeAnAccentByteMarksTheLetter) {
    const AccentCase& c = GetParam();
    const auto cells = Draw(c.text, c.progress, 0.2f, 0.2f, 0.2f);
    ASSERT_EQ(cells.size(), c.codes.size());
    for (size_t i = 0; i < cells.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(cells[i].left, CellLeft(c.codes[i]));
        EXPECT_FLOAT_EQ(cells[i].bottom, CellBottom(c.codes[i]));
        if (c.codes[i] == kAccentGlyph) {
            ASSERT_GT(i, 0u);
            EXPECT_EQ(cells[i].xL, cells[i - 1].xL);  // laid over the letter
            EXPECT_EQ(cells[i].xR, cells[i - 1].xR);
        }
    }
}

// The typed count is progress times the byte length. For the four bytes "ab;\xe1", 0.5 types two
// and puts the cursor on the ';', while 0.75 types three, so the pair starting at the ';' also
// uses up the cursor's position. When adding strings, note that a hex escape swallows every hex
// digit after it: a letter from a to f behind \xe1 would need a split literal.
INSTANTIATE_TEST_SUITE_P(
    Lines, AccentTest,
    ::testing::Values(
        AccentCase{"AccentedLetter", "x;\xe1y", 1.0, {'x', 0xe1, kAccentGlyph, 'y'}},
        AccentCase{"EveryAccentByte",
                   ";\xe1;\xe5;\xe8;\xe9;\xef;\xf5;\xf7",
                   1.0,
                   {0xe1, 180, 0xe5, 180, 0xe8, 180, 0xe9, 180, 0xef, 180, 0xf5, 180, 0xf7, 180}},
        AccentCase{"OtherByteAfterSemicolon", "x;\xe2", 1.0, {'x', ';', 0xe2}},
        AccentCase{"SemicolonAtTheEnd", "ab;", 1.0, {'a', 'b', ';'}},
        AccentCase{"SemicolonUnderTheCursor", "ab;\xe1", 0.5, {'a', 'b', kCursorGlyph}},
        // The accented letter takes the cursor's place, so no cursor shows that frame.
        AccentCase{
            "AccentTakesTheCursorPosition", "ab;\xe1", 0.75, {'a', 'b', 0xe1, kAccentGlyph}}),
    [](const ::testing::TestParamInfo<AccentCase>& info) { return info.param.name; });

// Glyphs of different widths: each glyph's cell is placed by the widths of those before it, the
// accented letter by its own width (not the ';' it replaced), the cursor by the cursor glyph's.
struct PenCase {
    const char* name;
    std::string text;
    double progress;
    std::vector<int> codes;  // drawn cells in order; the accent cell lies over the cell before
};

void PrintTo(const PenCase& c, std::ostream* out) {
    *out << c.name;
}

class PenTest : public TextLineTest, public ::testing::WithParamInterface<PenCase> {
protected:
    void SetUp() override {
        // The base fills in 41 for every glyph, so it must run before the widths below replace
        // some of them.
        TextLineTest::SetUp();
        for (const auto& [code, width] : kWidths) engineState.fonts[0].glyphWidth[code] = width;
    }
    // The widths differ widely so that using the wrong one moves the cells: taking the ';' (10)
    // for the letter 0xe1 (60) would shift everything after it.
    static constexpr std::pair<int, int> kWidths[] = {
        {'x', 30}, {'W', 62}, {'i', 12}, {'y', 50}, {';', 10}, {0xe1, 60}, {kCursorGlyph, 24}};
};

TEST_P(PenTest, EachGlyphAdvancesByItsOwnWidth) {
    const PenCase& c = GetParam();
    const auto cells = Draw(c.text, c.progress, 0.3f, 0.3f, 0.3f);
    ASSERT_EQ(cells.size(), c.codes.size());
    // The pen as the line moves it: the cell shifted left by its glyph's padding, then the pen
    // carried past the glyph by 0.83 of its scaled width.
    const TextureFontTable& font = engineState.fonts[0];
    // An atlas of 1024 has cells of 64 pixels, so size 16 scales them by 0.25. The 64 here relies
    // on the atlas size set by the fixture.
    const double scale = 16.0 / 64, size = 16;
    double pen = -110;
    for (size_t i = 0; i < cells.size(); ++i) {
        SCOPED_TRACE(i);
        const int code = c.codes[i];
        EXPECT_FLOAT_EQ(cells[i].left, CellLeft(code));
        EXPECT_FLOAT_EQ(cells[i].bottom, CellBottom(code));
        if (code == kAccentGlyph) {
            ASSERT_GT(i, 0u);
            EXPECT_EQ(cells[i].xL, cells[i - 1].xL);  // laid over the letter, which moved the pen
            EXPECT_EQ(cells[i].xR, cells[i - 1].xR);
            EXPECT_EQ(cells[i].yTop, cells[i - 1].yTop);
            // The accent leaves the pen alone; the next glyph goes on from where the letter left
            // it.
            continue;
        }
        // Letters are squeezed to 0.99 of their width, but the cursor keeps its full 24.
        const double advance =
            code == kCursorGlyph ? font.glyphWidth[code] : font.glyphWidth[code] * 0.99;
        const double pad = 64 - advance;
        // For 'x' of width 30, the advance is 29.7 and the pad 34.3. The pen goes from -110 to
        // about -113.56, so the cell spans -113 to -97 after truncation. The step below returns
        // the 3.56 and adds 6.16, leaving the pen at about -103.84.
        pen = pen - pad * scale * 0.415;
        EXPECT_EQ(cells[i].xL, static_cast<int>(pen));
        EXPECT_EQ(cells[i].xR, static_cast<int>(pen + size));
        pen = pen + pad * 0.5 * scale * 0.83 + advance * scale * 0.83;
    }
}

// In the cursor case, 0.7 of six bytes is 4.2, so four are typed: 'x', the pair and one 'y'. The
// cursor then follows.
INSTANTIATE_TEST_SUITE_P(
    Lines, PenTest,
    ::testing::Values(PenCase{"PlainLetters", "xWiyW", 1.0, {'x', 'W', 'i', 'y', 'W'}},
                      PenCase{
                          "AccentedLetter", "x;\xe1yi", 1.0, {'x', 0xe1, kAccentGlyph, 'y', 'i'}},
                      PenCase{"AccentedLetterFirst", ";\xe1W", 1.0, {0xe1, kAccentGlyph, 'W'}},
                      PenCase{"SemicolonBeforeAPlainLetter", "x;yi", 1.0, {'x', ';', 'y', 'i'}},
                      PenCase{"CursorAfterAnAccentedLetter",
                              "x;\xe1yyy",
                              0.7,
                              {'x', 0xe1, kAccentGlyph, 'y', kCursorGlyph}}),
    [](const ::testing::TestParamInfo<PenCase>& info) { return info.param.name; });

// An atlas of 1616 pixels has cells of 101, just over the limit. The exit happens in a child
// process, so the test program survives; code 0 tells an orderly end from a crash, and the empty
// pattern accepts whatever is printed.
TEST(TextLineLimits, CellsOverAHundredPixelsEndTheShow) {
    engineState.fonts[1].atlasSize = 16 * 101;
    const double widthFactor = 1.0, progress = 1.0;
    EXPECT_EXIT(DrawTextLine(&engineState, "x", 0, 0, 16, &widthFactor, 2, &progress),
                ::testing::ExitedWithCode(0), "");
}

}  // namespace
