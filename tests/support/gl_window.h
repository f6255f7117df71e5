// The one hidden GL window of a test program, opened through the platform layer as the intro
// opens its own, and GL feedback capture of what a draw would rasterise.
#pragma once
#include <GL/gl.h>

#include <functional>
#include <vector>

namespace testgl {

// --- the window
// Opens the window and its context on the first call and makes the context current; later
// calls only make it current again (the first size stays). False without a display.
bool OpenHiddenGlWindow(const char* title, int width, int height);
void* WindowContext();  // the window's context; null until it opened

// --- feedback capture
struct FeedbackVertex {
    float x, y, z;     // window position (z as depth 0..1)
    float r, g, b, a;  // vertex colour
    float s, t;        // texture coordinate (divided by q)
};
using FeedbackPolygon = std::vector<FeedbackVertex>;
// Runs `draw` in feedback mode under the current matrices and viewport and returns the polygons
// it produced (quads may come back split into triangles). Points, lines and pixel tokens are
// skipped; an unknown token fails the test.
std::vector<FeedbackPolygon> CapturePolygons(const std::function<void()>& draw);

}  // namespace testgl
