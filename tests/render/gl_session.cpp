#include "gl_session.h"

#include <GL/glu.h>

#include "platform/platform.h"
#include "render/offscreen.h"

GlSession& Gl() {
    static GlSession session = [] {
        GlSession s;
        if (!platform::SetPixelFormat({32, 24, 8, true})) return s;
        if (!platform::CreateAppWindow("test_render", 800, 600, false, true)) return s;
        s.windowContext = platform::CreateGLContext();
        if (!s.windowContext || !platform::MakeCurrent(s.windowContext)) return s;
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
    std::vector<GLfloat> buffer(1 << 16);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glDisable(GL_CULL_FACE);
    glViewport(0, 0, 100, 100);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(-50, 50, -50, 50, -50, 50);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glFeedbackBuffer(GLsizei(buffer.size()), GL_4D_COLOR_TEXTURE, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    const GLint used = glRenderMode(GL_RENDER);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();

    // Window x = x + 50, y = y + 50, depth = 0.5 - z / 100 under this box.
    std::vector<FeedbackVertex> vertices;
    constexpr int kVertexFloats = 12;  // x y z w, r g b a, s t r q
    for (GLint at = 0; at < used;) {
        const GLint token = GLint(buffer[at++]);
        int count = 0;
        if (token == GL_POLYGON_TOKEN) {
            count = int(buffer[at++]);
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
        for (int i = 0; i < count; ++i, at += kVertexFloats) {
            const GLfloat* v = &buffer[at];
            if (token != GL_POLYGON_TOKEN) continue;
            vertices.push_back({v[0] - 50.0f, v[1] - 50.0f, (0.5f - v[2]) * 100.0f, v[4], v[5],
                                v[6], v[7], v[8] / v[11], v[9] / v[11]});
        }
    }
    return vertices;
}
