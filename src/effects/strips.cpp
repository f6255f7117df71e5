#include "effects/strips.h"

#include <GL/gl.h>

#include "effects/spline_path.h"

static void Vertex(const Vector3& v) {
    glVertex3f(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z));
}

void DrawTaperedQuad(bool begin, Vector3 eye, Vector3 from, Vector3 to, double halfWidth) {
    if (begin) glBegin(GL_QUADS);
    Vector3 side = Cross(eye - from, eye - to);
    const Vector3 offset = Vector3Normalize(side) * halfWidth;
    glTexCoord2f(0.0f, 0.0f);
    Vertex(from + offset);
    glTexCoord2f(1.0f, 0.0f);
    Vertex(from - offset);
    glTexCoord2f(1.0f, 1.0f);
    Vertex(to);
    glTexCoord2f(0.0f, 1.0f);
    Vertex(to);
    if (begin) glEnd();
}

void DrawPathRibbon(Vector3 eye, SplinePath& path, int32_t samples, double halfWidth,
                    uint32_t texture) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glBegin(GL_QUAD_STRIP);
    Vector3 previous(0.0, 0.0, 0.0, kVectorPlain);
    // The first sample takes its side direction from the origin towards it.
    for (int32_t i = 0; i < samples; ++i) {
        path.channelCount = 1;
        Vector3 point(0.0, 0.0, 0.0, kVectorPlain);
        path.EvaluateChannels(static_cast<double>(path.pointCount - 3) / samples * i + 1.0, point,
                              nullptr, nullptr);
        Vector3 side = Cross(eye - point, point - previous);
        const Vector3 offset = Vector3Normalize(side) * halfWidth;
        const float v = static_cast<float>(static_cast<double>(i) / samples);
        glTexCoord2f(0.0f, v);
        Vertex(point + offset);
        glTexCoord2f(1.0f, v);
        Vertex(point - offset);
        previous = point;
    }
    glEnd();
}
