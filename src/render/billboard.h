// Billboards: screen-aligned quads at the current modelview position. They rewrite the
// modelview rotation in place and leave their own scale and rotation in the matrix.
#pragma once
#include <cstdint>

void DrawBillboard(double angle, double halfX, double halfY);       // texture 0..1 on both axes
void DrawBillboardTiled(double angle, double halfX, double halfY);  // the texture repeats twice
// Texture extent of the part of a 1024 x 1024 texture a rendered frame covers (width < 640: all)
// at a quality level (1 = 640x480, 2 = 800x600, 3 = 320x240).
void DrawBillboardFramed(int32_t width, int32_t quality, double angle, double halfX, double halfY);
void FramedExtent(int32_t width, int32_t quality, float* a, float* b);  // that extent
// A billboard showing the texture's part (0..a, 0..b).
void DrawBillboardPart(double angle, double halfX, double halfY, float a, float b);
// Concentric billboards of the bound texture, each with texture 0..1 over its own square of
// half side halves[i] and added over the others (the caller sets the blend): one pass through
// the texture combiners instead of `count` (at most 4). The sum differs from separate passes
// only by rounding. The modelview is left as it was. False, with nothing drawn, when the driver
// lacks the combiners.
bool DrawConcentricBillboards(const double* halves, int count);
