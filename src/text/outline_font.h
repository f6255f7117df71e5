// Outline font: filled glyph display lists built from a system serif face at window creation.
#pragma once

struct EngineState;

// Compiles codes 0..122 into the 256 lists from outlineFontListBase and fills their metrics.
void CreateOutlineFont(EngineState* engine);
