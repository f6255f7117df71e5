// The outline font in the browser: a page has no system fonts to build glyphs from, so the lists
// are reserved and stay empty with zero metrics (the show never draws them).
#include <GL/gl.h>

#include "render/engine_state.h"
#include "text/outline_font.h"

bool FindOutlineFace(std::string*, int*, std::string*) {
    return false;
}

void CreateOutlineFont(EngineState* engine) {
    engine->outlineFontListBase = glGenLists(kOutlineFontLists);
    for (int code = 0; code < kOutlineFontGlyphs; ++code)
        engine->outlineGlyphMetrics[code] = OutlineGlyphMetrics{};
}
