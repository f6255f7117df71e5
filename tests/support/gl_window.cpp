/*
 * Keeps one GL context per process and turns GL's feedback stream into polygons a test can
 * compare. The context must be current before a capture, because the capture issues GL calls
 * straight away.
 */
#include "support/gl_window.h"

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace testgl {
namespace {
void* context = nullptr;
}

bool OpenHiddenGlWindow(const char* title, int width, int height) {
    // The static initialiser runs once, so a failed first attempt is remembered too: later calls
    // return false without trying again.
    static const bool opened = [&] {
        if (!platform::SetPixelFormat({32, 24, 8, true})) return false;
        if (!platform::CreateAppWindow(title, width, height, false, true)) return false;
        context = platform::CreateGLContext();
        return context != nullptr;
    }();
    return opened && platform::MakeCurrent(context);
}

void* WindowContext() {
    return context;
}

std::vector<FeedbackPolygon> CapturePolygons(const std::function<void()>& draw) {
    static std::vector<GLfloat> buffer(1 << 20);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_4D_COLOR_TEXTURE, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    // Leaving feedback mode returns the number of floats written, or a negative value on overflow,
    // in which case the loop below never runs.
    const GLint used = glRenderMode(GL_RENDER);
    EXPECT_GE(used, 0) << "feedback buffer overflow";

    std::vector<FeedbackPolygon> polygons;
    constexpr int kVertexFloats = 12;  // x y z w, r g b a, s t r q
    for (GLint at = 0; at < used;) {
        const GLint token = static_cast<GLint>(buffer[at++]);
        int count = 0;
        if (token == GL_POLYGON_TOKEN) {
            // A polygon carries its own vertex count: a triangle takes 2 + 3 * 12 = 38 floats.
            count = static_cast<int>(buffer[at++]);
        } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
            count = 2;
        } else if (token == GL_POINT_TOKEN || token == GL_BITMAP_TOKEN ||
                   token == GL_DRAW_PIXEL_TOKEN || token == GL_COPY_PIXEL_TOKEN) {
            count = 1;
        } else if (token == GL_PASS_THROUGH_TOKEN) {
            ++at;
            continue;
        } else {
            ADD_FAILURE() << "unknown feedback token " << token;
            break;
        }
        FeedbackPolygon polygon;
        for (int i = 0; i < count; ++i, at += kVertexFloats) {
            const GLfloat* v = &buffer[at];
            polygon.push_back(
                {v[0], v[1], v[2], v[4], v[5], v[6], v[7], v[8] / v[11], v[9] / v[11]});
        }
        // Other primitives were still walked above, so that `at` lands on the next token.
        if (token == GL_POLYGON_TOKEN) polygons.push_back(polygon);
    }
    return polygons;
}

}  // namespace testgl
