// Drawing a view as its negative from the start. A view drawn in additive layers and then turned
// into its negative by one more pass over every pixel can instead start from white: the first
// layer writes one minus its colour, and every later layer takes away what it would have added.
// In a saturating 8-bit framebuffer 255 - min(255, a + b) = max(0, 255 - a - b), so the bytes are
// the same and the negative pass is not needed.
#pragma once

// --- availability
// The texture combiners with a constant colour and the subtracting blend; false on drivers
// without them (the caller keeps the negative pass). Looks the blend entry up now.
bool ComplementDrawingAvailable();
// Tests compare both ways of drawing: false makes ComplementDrawingAvailable answer false.
// Returns the previous setting.
bool UseComplementDrawing(bool enabled);

// --- drawing
// Until EndComplementLayer, the active texture unit gives one minus (texture x colour), in colour
// and alpha, instead of their product. Texture state is saved here and restored there.
void BeginComplementLayer();
void EndComplementLayer();
// Blending subtracts the incoming colour (times its factor) instead of adding it, or adds again.
void SubtractBlending(bool subtract);
