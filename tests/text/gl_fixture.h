// The test program's hidden GL window set up as a 400 x 400 orthographic view, and feedback
// capture of what a draw call would rasterise.
#pragma once
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <vector>

#include "support/gl_window.h"

namespace texttest {

constexpr int kViewSide = 400;  // viewport side; object (x, y) lands at window (x + 200, y + 200)

class GlFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(testgl::OpenHiddenGlWindow("text test", kViewSide, kViewSide))
            << "no GL window (run under xvfb-run)";
    }
    void SetUp() override {
        ASSERT_TRUE(testgl::OpenHiddenGlWindow("text test", kViewSide, kViewSide));
        glViewport(0, 0, kViewSide, kViewSide);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-kViewSide / 2, kViewSide / 2, -kViewSide / 2, kViewSide / 2, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_CULL_FACE);
        glDisable(GL_DEPTH_TEST);
    }
};

// One vertex as feedback mode reports it: window position, colour, texture coordinates.
using FedVertex = testgl::FeedbackVertex;
using FedPolygon = testgl::FeedbackPolygon;
using testgl::CapturePolygons;

}  // namespace texttest
