/*
 * Opens one hidden window and its offscreen context on the first Gl() call, keeps both in a static
 * for the rest of the process, and records the window-context state left by the creation. The
 * other helpers act on whichever context is current, so a caller selects the context first.
 * FillTexture and TextureRgb leave their texture bound, while CaptureVertices puts back the
 * attributes and matrices it changes.
 */
#include "gl_session.h"

#include <GL/glu.h>

#include "platform/platform.h"
#include "render/offscreen.h"

GlSession& Gl() {
    static GlSession session = [] {
        GlSession s;
        // An early return leaves ready false, and the static keeps that result: later calls don't
        // retry, and REQUIRE_GL fails in each test that uses it.
        if (!testgl::OpenHiddenGlWindow("test_render", 800, 600)) return s;
        s.windowContext = testgl::WindowContext();
        glEnable(GL_DEPTH_TEST);  // the offscreen creation must switch this off again
        glEnable(GL_FOG);
        if (!CreateOffscreenContext(&offscreenContext)) return s;
        s.windowDepthTest = glIsEnabled(GL_DEPTH_TEST);
        s.windowFog = glIsEnabled(GL_FOG);
        s.windowDither = glIsEnabled(GL_DITHER);
        s.windowTexture2D = glIsEnabled(GL_TEXTURE_2D);
        s.windowBlend = glIsEnabled(GL_BLEND);
        s.windowStencil = glIsEnabled(GL_STENCIL_TEST);
        glGetIntegerv(GL_PACK_ALIGNMENT, &s.windowPackAlignment);
        glGetFloatv(GL_RED_SCALE, &s.windowRedScale);
        s.ready = platform::CurrentGLContext() == s.windowContext;
        return s;
    }();
    return session;
}

std::vector<uint8_t> TextureRgb(GLuint texture) {
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint width = 0, height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    std::vector<uint8_t> pixels(size_t(width) * height * 3);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    // Rows must be packed tightly to fit the buffer. With an alignment of 4, a row 5 pixels wide
    // would take 16 bytes instead of 15.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    glPopClientAttrib();
    return pixels;
}

void FillTexture(GLuint texture, int side, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> pixels(size_t(side) * side * 3);
    for (size_t i = 0; i < pixels.size(); i += 3) {
        pixels[i] = r;
        pixels[i + 1] = g;
        pixels[i + 2] = b;
    }
    glBindTexture(GL_TEXTURE_2D, texture);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, side, side, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    glPopClientAttrib();
}

std::vector<FeedbackVertex> CaptureVertices(const std::function<void()>& draw) {
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    // Culled polygons emit no feedback, so either winding must get through.
    glDisable(GL_CULL_FACE);
    glViewport(0, 0, 100, 100);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(-50, 50, -50, 50, -50, 50);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    const std::vector<testgl::FeedbackPolygon> polygons = testgl::CapturePolygons(draw);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();

    // Window x = x + 50, y = y + 50, depth = 0.5 - z / 100 under this box.
    std::vector<FeedbackVertex> vertices;
    for (const testgl::FeedbackPolygon& polygon : polygons)
        for (FeedbackVertex v : polygon) {
            v.x -= 50.0f;
            v.y -= 50.0f;
            // Undoes the depth mapping: z = 10 arrives as 0.4, and (0.5 - 0.4) * 100 gives 10
            // again.
            v.z = (0.5f - v.z) * 100.0f;
            vertices.push_back(v);
        }
    return vertices;
}
