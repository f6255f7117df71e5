// The outline font on Windows: GDI's "Georgia" turned into filled glyph lists by
// wglUseFontOutlinesA, on the window's device context.
#include <windows.h>
#include <GL/gl.h>

#include "render/engine_state.h"
#include "text/outline_font.h"

namespace {
// The face the window asks for: 24 pixels high, 12 wide, regular, antialiased TrueType.
HFONT CreateOutlineFaceFont() {
    return CreateFontA(-24, 12, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET,
                       OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                       FF_DONTCARE | DEFAULT_PITCH, "Georgia");
}
}  // namespace

bool FindOutlineFace(std::string* fileName, int* faceIndex, std::string* familyName) {
    // GDI picks the face by name and says which one it took; there is no file to report.
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateOutlineFaceFont();
    if (!dc || !font) {
        if (font) DeleteObject(font);
        if (dc) DeleteDC(dc);
        return false;
    }
    HGDIOBJ previous = SelectObject(dc, font);
    char face[LF_FACESIZE] = {};
    const int length = GetTextFaceA(dc, LF_FACESIZE, face);
    SelectObject(dc, previous);
    DeleteObject(font);
    DeleteDC(dc);
    if (length <= 0) return false;
    fileName->clear();
    *faceIndex = 0;
    *familyName = face;
    return true;
}

void CreateOutlineFont(EngineState* engine) {
    engine->outlineFontListBase = glGenLists(kOutlineFontLists);
    HDC dc = wglGetCurrentDC();  // the window's, current while the window opens
    HFONT font = CreateOutlineFaceFont();  // kept selected for the life of the window
    if (!dc || !font) return;
    SelectObject(dc, font);
    GLYPHMETRICSFLOAT metrics[kOutlineFontGlyphs] = {};
    wglUseFontOutlinesA(dc, 0, kOutlineFontGlyphs, engine->outlineFontListBase,
                        static_cast<FLOAT>(kOutlineChordDeviation), 0.0f, WGL_FONT_POLYGONS,
                        metrics);
    for (int code = 0; code < kOutlineFontGlyphs; ++code) {
        OutlineGlyphMetrics& out = engine->outlineGlyphMetrics[code];
        out.blackBoxX = metrics[code].gmfBlackBoxX;
        out.blackBoxY = metrics[code].gmfBlackBoxY;
        out.originX = metrics[code].gmfptGlyphOrigin.x;
        out.originY = metrics[code].gmfptGlyphOrigin.y;
        out.cellIncX = metrics[code].gmfCellIncX;
        out.cellIncY = metrics[code].gmfCellIncY;
    }
}
