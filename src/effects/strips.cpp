/*
 * Builds flat strips that face the eye by offsetting each point along the cross product of a view
 * direction and the strip's own direction. One pair of functions computes the vertices, and both
 * the array writers and the immediate-mode drawers use it, so the two forms give the same
 * geometry.
 */
#include "effects/strips.h"

#include <GL/gl.h>

#include "effects/spline_path.h"

static void Store(const Vector3& v, float* out) {
    out[0] = static_cast<float>(v.x);
    out[1] = static_cast<float>(v.y);
    out[2] = static_cast<float>(v.z);
}

void TaperedQuadCorners(Vector3 eye, Vector3 from, Vector3 to, double halfWidth, float* corners) {
    // Perpendicular to the plane through the eye and both ends. With the eye on their line it is
    // zero and the base shrinks to a point.
    Vector3 side = Cross(eye - from, eye - to);
    const Vector3 offset = Vector3Normalize(side) * halfWidth;
    Store(from + offset, corners);
    Store(from - offset, corners + 3);
    Store(to, corners + 6);
    Store(to, corners + 9);
}

// Sample i of a ribbon: its two edge vertices (6 floats); `previous` carries the last sample's
// point (the origin before the first, which takes its side direction from there).
static void RibbonPair(Vector3 eye, SplinePath& path, int32_t samples, double halfWidth, int32_t i,
                       Vector3& previous, float* pair) {
    // One channel keeps EvaluateChannels from writing through the two null pointers below.
    path.channelCount = 1;
    Vector3 point(0.0, 0.0, 0.0, kVectorPlain);
    // With 13 points and 10 samples the step is 1, so u runs from 1 to 10, short of point 11.
    path.EvaluateChannels(static_cast<double>(path.pointCount - 3) / samples * i + 1.0, point,
                          nullptr, nullptr);
    Vector3 side = Cross(eye - point, point - previous);
    const Vector3 offset = Vector3Normalize(side) * halfWidth;
    Store(point + offset, pair);
    Store(point - offset, pair + 3);
    // The next sample takes its direction from here, so samples must be visited in order.
    previous = point;
}

void PathRibbonVertices(Vector3 eye, SplinePath& path, int32_t samples, double halfWidth,
                        float* vertices) {
    Vector3 previous(0.0, 0.0, 0.0, kVectorPlain);
    for (int32_t i = 0; i < samples; ++i)
        RibbonPair(eye, path, samples, halfWidth, i, previous, vertices + 6 * i);
}

void DrawTaperedQuad(bool begin, Vector3 eye, Vector3 from, Vector3 to, double halfWidth) {
    float corners[12];
    TaperedQuadCorners(eye, from, to, halfWidth, corners);
    static const float kTexCoords[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    if (begin) glBegin(GL_QUADS);
    for (int k = 0; k < 4; ++k) {
        glTexCoord2fv(kTexCoords + 2 * k);
        glVertex3fv(corners + 3 * k);
    }
    if (begin) glEnd();
}

void DrawPathRibbon(Vector3 eye, SplinePath& path, int32_t samples, double halfWidth,
                    uint32_t texture) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glBegin(GL_QUAD_STRIP);
    Vector3 previous(0.0, 0.0, 0.0, kVectorPlain);
    for (int32_t i = 0; i < samples; ++i) {
        float pair[6];
        RibbonPair(eye, path, samples, halfWidth, i, previous, pair);
        const float v = static_cast<float>(static_cast<double>(i) / samples);
        glTexCoord2f(0.0f, v);
        glVertex3fv(pair);
        glTexCoord2f(1.0f, v);
        glVertex3fv(pair + 3);
    }
    glEnd();
}
