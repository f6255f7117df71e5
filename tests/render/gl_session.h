// The test program's hidden window with its GL context and the offscreen context, shared by all
// render tests, plus helpers to read textures back and to capture geometry in feedback mode.
#pragma once
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "support/gl_window.h"

struct GlSession {
    bool ready = false;
    void* windowContext = nullptr;
    // Window-context state right after the offscreen context was created.
    GLboolean windowDepthTest = GL_TRUE, windowFog = GL_TRUE, windowDither = GL_TRUE;
    GLboolean windowTexture2D = GL_TRUE, windowBlend = GL_TRUE, windowStencil = GL_TRUE;
    GLint windowPackAlignment = 0;
    GLfloat windowRedScale = 0.0f;
};

GlSession& Gl();  // opens the session on first use

// Makes the window's context current again; fails the test when no session could be opened.
#define REQUIRE_GL()                                                    \
    do {                                                                \
        ASSERT_TRUE(Gl().ready) << "no GL window (run under xvfb-run)"; \
        ASSERT_TRUE(platform::MakeCurrent(Gl().windowContext));         \
    } while (0)

std::vector<uint8_t> TextureRgb(GLuint texture);  // level 0 as packed RGB
void FillTexture(GLuint texture, int side, uint8_t r, uint8_t g, uint8_t b);

// Vertices as object positions under the capture's projection.
using FeedbackVertex = testgl::FeedbackVertex;
// Draws in feedback mode under an orthographic box of +-50 on every axis (identity modelview
// unless the drawing changes it) and returns every vertex of every polygon emitted.
std::vector<FeedbackVertex> CaptureVertices(const std::function<void()>& draw);
