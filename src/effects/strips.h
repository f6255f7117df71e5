// Camera-facing strips: flat geometry whose side direction is worked out on the processor from
// the eye and the points, so it faces the viewer under any modelview.
#pragma once
#include <cstdint>

#include "core/vector3.h"

struct SplinePath;

// --- into vertex storage (x, y, z floats), for drawing many strips in one call
// The four corners of a light streak (the tip twice), as DrawTaperedQuad draws them: 12 floats.
void TaperedQuadCorners(Vector3 eye, Vector3 from, Vector3 to, double halfWidth, float* corners);
// The ribbon's quad-strip vertices, as DrawPathRibbon draws them: 2 x samples x 3 floats.
void PathRibbonVertices(Vector3 eye, SplinePath& path, int32_t samples, double halfWidth,
                        float* vertices);

// --- in immediate mode
// A light streak: base of width 2 x halfWidth at `from`, tip at `to`. With begin false the
// caller has a GL_QUADS block open (many streaks in one block).
void DrawTaperedQuad(bool begin, Vector3 eye, Vector3 from, Vector3 to, double halfWidth);

// A ribbon along the path from control point 1 to just short of point pointCount - 2, one
// quad-strip pair per sample; binds `texture` (a GL name) and leaves the path on one channel.
void DrawPathRibbon(Vector3 eye, SplinePath& path, int32_t samples, double halfWidth,
                    uint32_t texture);
