/*
 * Draws the compiled glyph lists in OpenGL feedback mode and checks the polygons that come back
 * against the metrics stored in engineState. The suite set-up opens the window and builds the font
 * once, and the fixture's tests then read that shared state without changing it. InkOf turns a
 * glyph's polygons into area and bounds in em units, so drawing and metrics can be compared
 * directly. The face lookup is tested apart from this and needs no window.
 */
#include "text/outline_font.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "gl_fixture.h"
#include "render/engine_state.h"

namespace {

using texttest::CapturePolygons;

constexpr double kGlyphScale = 150.0;  // em units to pixels for the feedback capture

class OutlineFontTest : public texttest::GlFixture {
protected:
    static void SetUpTestSuite() {
        // This function hides the base class's version, so the base has to be called by name. A
        // failed ASSERT there returns only from the base, hence the context check before any GL
        // work.
        GlFixture::SetUpTestSuite();
        if (!testgl::WindowContext()) return;
        const auto start = std::chrono::steady_clock::now();
        CreateOutlineFont(&engineState);
        // Waits for the GL commands to finish, so that the time covers the work and not just its
        // queueing.
        glFinish();
        buildMilliseconds =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        std::printf("outline font built in %.1f ms\n", buildMilliseconds);
    }

    // Filled area and bounds of a glyph's polygons, in em units.
    struct Ink {
        size_t polygons = 0;
        double area = 0;
        // The bounds start inside out, so the first vertex replaces them; a glyph without polygons
        // leaves them that way.
        double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    };
    Ink InkOf(int code) {
        // Em coordinate e lands at window 150e - 150 + 200 = 150e + 50, so the origin is at pixel
        // 50 and one em ends at 200. The subtraction of 50 below undoes this and must change with
        // it.
        glLoadIdentity();
        glTranslated(-150, -150, 0);
        glScaled(kGlyphScale, kGlyphScale, 1);
        Ink ink;
        for (const auto& polygon :
             CapturePolygons([&] { glCallList(engineState.outlineFontListBase + code); })) {
            ++ink.polygons;
            // Shoelace sum in window pixels. Its sign depends on the winding, so each polygon's
            // absolute value is taken before adding, and dividing by 150 squared gives square ems.
            double twiceArea = 0;
            for (size_t i = 0; i < polygon.size(); ++i) {
                const auto& a = polygon[i];
                const auto& b = polygon[(i + 1) % polygon.size()];
                twiceArea += a.x * b.y - b.x * a.y;
                const double x = (a.x - 50) / kGlyphScale, y = (a.y - 50) / kGlyphScale;
                ink.minX = std::min(ink.minX, x), ink.maxX = std::max(ink.maxX, x);
                ink.minY = std::min(ink.minY, y), ink.maxY = std::max(ink.maxY, y);
            }
            ink.area += std::fabs(twiceArea) / 2 / (kGlyphScale * kGlyphScale);
        }
        // The list itself ends by translating the modelview matrix, so the matrix is put back.
        glLoadIdentity();
        return ink;
    }

    static double buildMilliseconds;
};

double OutlineFontTest::buildMilliseconds = 0;

TEST(OutlineFace, IsASerifFace) {
    std::string file, family;
    int index = -1;
    ASSERT_TRUE(FindOutlineFace(&file, &index, &family));
    EXPECT_GE(index, 0);
    EXPECT_TRUE(family == "Georgia" || family.find("Serif") != std::string::npos) << family;
    EXPECT_EQ(family.find("Sans"), std::string::npos) << family;
}

TEST_F(OutlineFontTest, CompilesAListForEveryCodeUpToLowercaseZ) {
    const GLuint base = engineState.outlineFontListBase;
    ASSERT_NE(base, 0u);
    for (int code = 0; code < kOutlineFontGlyphs; ++code)
        EXPECT_TRUE(glIsList(base + code)) << code;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    RecordProperty("build_ms", std::to_string(buildMilliseconds));
}

TEST_F(OutlineFontTest, CapitalADrawsFilledPolygonsInsideItsBlackBox) {
    const Ink ink = InkOf('A');
    const OutlineGlyphMetrics& m = engineState.outlineGlyphMetrics['A'];
    ASSERT_GT(ink.polygons, 0u);
    const double boxArea = m.blackBoxX * m.blackBoxY;
    EXPECT_GT(ink.area, 0.15 * boxArea);
    EXPECT_LT(ink.area, 0.7 * boxArea);
    // The origin is the top left corner of the black box relative to the pen, so the bottom is
    // originY - blackBoxY. The tolerance of 0.01 em is 1.5 pixels.
    EXPECT_NEAR(ink.minX, m.originX, 0.01);
    EXPECT_NEAR(ink.maxX, m.originX + m.blackBoxX, 0.01);
    EXPECT_NEAR(ink.maxY, m.originY, 0.01);
    EXPECT_NEAR(ink.minY, m.originY - m.blackBoxY, 0.01);
}

TEST_F(OutlineFontTest, CounterOfOIsLeftOpen) {
    // A filled counter would cover about pi/4 of the box; the ring covers far less.
    const Ink ink = InkOf('O');
    const OutlineGlyphMetrics& m = engineState.outlineGlyphMetrics['O'];
    ASSERT_GT(ink.polygons, 0u);
    EXPECT_LT(ink.area, 0.55 * m.blackBoxX * m.blackBoxY);
    EXPECT_GT(ink.area, 0.15 * m.blackBoxX * m.blackBoxY);
}

TEST_F(OutlineFontTest, EachListEndsByMovingThePenByTheAdvance) {
    for (int code : {'A', 'i', 'm', ' '}) {
        SCOPED_TRACE(code);
        glLoadIdentity();
        glCallList(engineState.outlineFontListBase + code);
        GLdouble matrix[16];
        glGetDoublev(GL_MODELVIEW_MATRIX, matrix);
        // GL matrices are stored by columns: elements 12 and 13 are the x and y translation, which
        // from identity is the whole pen movement.
        EXPECT_NEAR(matrix[12], engineState.outlineGlyphMetrics[code].cellIncX, 1e-6);
        EXPECT_NEAR(matrix[13], 0.0, 1e-9);
    }
    glLoadIdentity();
}

TEST_F(OutlineFontTest, PrintableGlyphsHaveEmSizedMetrics) {
    // Starts after the space, which has an advance but an empty black box and is checked
    // separately below.
    for (int code = '!'; code < kOutlineFontGlyphs; ++code) {
        SCOPED_TRACE(code);
        const OutlineGlyphMetrics& m = engineState.outlineGlyphMetrics[code];
        EXPECT_GT(m.blackBoxX, 0.0f);
        EXPECT_GT(m.blackBoxY, 0.0f);
        EXPECT_GT(m.cellIncX, 0.0f);
        EXPECT_LT(m.cellIncX, 1.5f);  // one unit is the em
        EXPECT_EQ(m.cellIncY, 0.0f);
    }
    const OutlineGlyphMetrics& capital = engineState.outlineGlyphMetrics['H'];
    EXPECT_GT(capital.blackBoxY, 0.55f);
    EXPECT_LT(capital.blackBoxY, 0.85f);
    EXPECT_NEAR(capital.originY, capital.blackBoxY, 0.02);  // stands on the baseline
    const OutlineGlyphMetrics& space = engineState.outlineGlyphMetrics[' '];
    EXPECT_GT(space.cellIncX, 0.0f);
    EXPECT_EQ(space.blackBoxX, 0.0f);
    EXPECT_EQ(InkOf(' ').polygons, 0u);
}

}  // namespace
