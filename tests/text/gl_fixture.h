// A hidden SDL window with a compatibility GL context, and GL feedback capture of what a draw
// call would rasterise.
#pragma once
#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace texttest {

constexpr int kViewSide = 400;  // viewport side; object (x, y) lands at window (x + 200, y + 200)

class GlFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        window = SDL_CreateWindow("text test", 0, 0, kViewSide, kViewSide,
                                  SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        context = SDL_GL_CreateContext(window);
        ASSERT_NE(context, nullptr) << SDL_GetError();
    }
    static void TearDownTestSuite() {
        if (context) SDL_GL_DeleteContext(context);
        if (window) SDL_DestroyWindow(window);
        context = nullptr;
        window = nullptr;
        SDL_Quit();
    }
    void SetUp() override {
        ASSERT_NE(context, nullptr);
        glViewport(0, 0, kViewSide, kViewSide);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-kViewSide / 2, kViewSide / 2, -kViewSide / 2, kViewSide / 2, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_CULL_FACE);
        glDisable(GL_DEPTH_TEST);
    }

    static SDL_Window* window;
    static SDL_GLContext context;
};

inline SDL_Window* GlFixture::window = nullptr;
inline SDL_GLContext GlFixture::context = nullptr;

// One vertex as feedback mode reports it: window position, colour, texture coordinates.
struct FedVertex {
    float x, y, z;
    float r, g, b, a;
    float s, t, p, q;
};
using FedPolygon = std::vector<FedVertex>;

// Runs `draw` in feedback mode and returns the polygons it produced (quads may come back split
// into triangles).
inline std::vector<FedPolygon> CapturePolygons(const std::function<void()>& draw) {
    static std::vector<GLfloat> buffer(1 << 20);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR_TEXTURE, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    const GLint count = glRenderMode(GL_RENDER);
    std::vector<FedPolygon> polygons;
    EXPECT_GE(count, 0) << "feedback buffer overflow";
    constexpr int kFloats = sizeof(FedVertex) / sizeof(float);
    auto vertexAt = [&](GLint at) {
        FedVertex v;
        std::copy(&buffer[at], &buffer[at] + kFloats, reinterpret_cast<float*>(&v));
        return v;
    };
    for (GLint at = 0; at < count;) {
        const auto token = static_cast<GLint>(buffer[at++]);
        if (token == GL_POLYGON_TOKEN) {
            const auto n = static_cast<GLint>(buffer[at++]);
            FedPolygon polygon;
            for (GLint i = 0; i < n; ++i, at += kFloats) polygon.push_back(vertexAt(at));
            polygons.push_back(polygon);
        } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
            at += 2 * kFloats;
        } else if (token == GL_PASS_THROUGH_TOKEN) {
            at += 1;
        } else {
            at += kFloats;  // point, bitmap and pixel tokens carry one vertex
        }
    }
    return polygons;
}

}  // namespace texttest
