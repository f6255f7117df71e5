/*
 * Wraps one FreeType library and face, and turns code points into float coverage bitmaps with pen
 * metrics. Open must succeed before glyphs can be drawn; without a face, HasGlyph returns false
 * and Render an empty image. TextWidth adds up the advances that Render reports, and the code page
 * function supplies code points for byte-coded text.
 */
#include "media_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

struct MediaFont::Impl {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

MediaFont::MediaFont() : impl_(new Impl) {
    FT_Init_FreeType(&impl_->library);
}

MediaFont::~MediaFont() {
    // The face belongs to the library, so it has to go first.
    if (impl_->face) FT_Done_Face(impl_->face);
    if (impl_->library) FT_Done_FreeType(impl_->library);
    delete impl_;
}

bool MediaFont::Open(const std::string& path, int pixelSize) {
    if (!impl_->library) return false;
    if (FT_New_Face(impl_->library, path.c_str(), 0, &impl_->face) != 0) {
        impl_->face = nullptr;
        return false;
    }
    SetPixelSize(pixelSize);
    return true;
}

void MediaFont::SetPixelSize(int pixelSize) {
    FT_Set_Pixel_Sizes(impl_->face, 0, static_cast<FT_UInt>(pixelSize));
}

bool MediaFont::HasGlyph(unsigned codepoint) const {
    return impl_->face && FT_Get_Char_Index(impl_->face, codepoint) != 0;
}

GlyphImage MediaFont::Render(unsigned codepoint) const {
    GlyphImage g;
    FT_Face face = impl_->face;
    if (!face) return g;
    // A missing character gives index 0, which draws the font's placeholder glyph; ask HasGlyph
    // first to avoid it.
    FT_UInt index = FT_Get_Char_Index(face, codepoint);
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0) return g;
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) return g;
    const FT_Bitmap& bm = face->glyph->bitmap;
    g.width = static_cast<int>(bm.width);
    g.rows = static_cast<int>(bm.rows);
    g.left = face->glyph->bitmap_left;
    g.top = face->glyph->bitmap_top;
    // Advances are in 1/64 pixel and are rounded to the nearest whole: 1250 becomes 1282 >> 6 =
    // 20.
    g.advance = static_cast<int>((face->glyph->advance.x + 32) >> 6);
    g.coverage.resize(static_cast<size_t>(g.width) * g.rows);
    for (int y = 0; y < g.rows; ++y)
        for (int x = 0; x < g.width; ++x)
            g.coverage[static_cast<size_t>(y) * g.width + x] = bm.buffer[y * bm.pitch + x] / 255.0f;
    return g;
}

int MediaFont::TextWidth(const std::string& ascii, double tracking) const {
    double w = 0;
    // Tracking is added after the last character too, so a caller that centres widely spaced text
    // has to take one step off.
    for (unsigned char c : ascii) w += Render(c).advance + tracking;
    return static_cast<int>(w + 0.5);
}

unsigned Iso8859_7ToUnicode(int code) {
    static const unsigned kHigh[32] = {
        0x00A0, 0x2018, 0x2019, 0x00A3, 0x20AC, 0x20AF, 0x00A6, 0x00A7,  // A0
        0x00A8, 0x00A9, 0x037A, 0x00AB, 0x00AC, 0x00AD, 0,      0x2015,  // A8
        0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x0384, 0x0385, 0x0386, 0x00B7,  // B0
        0x0388, 0x0389, 0x038A, 0x00BB, 0x038C, 0x00BD, 0x038E, 0x038F,  // B8
    };
    if (code < 0 || code > 255) return 0;
    if (code < 0x7F) return code >= 0x20 ? static_cast<unsigned>(code) : 0;
    if (code < 0xA0) return 0;
    if (code < 0xC0) return kHigh[code - 0xA0];
    if (code == 0xD2 || code == 0xFF) return 0;
    // From 0xC0 the bytes follow Unicode order at a fixed distance: 0xC1 gives 0x0391.
    return 0x0390u + static_cast<unsigned>(code - 0xC0);
}
