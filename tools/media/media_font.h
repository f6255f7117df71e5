// Glyph rendering for the media: one FreeType face at one pixel size, antialiased coverage.
#pragma once

#include <string>
#include <vector>

struct GlyphImage {
    int width = 0, rows = 0;  // coverage bitmap size
    int left = 0, top = 0;    // bitmap offset from the pen (top is up from the baseline)
    int advance = 0;          // hinted advance in whole pixels
    std::vector<float> coverage;
};

class MediaFont {
public:
    MediaFont();
    ~MediaFont();
    MediaFont(const MediaFont&) = delete;
    MediaFont& operator=(const MediaFont&) = delete;

    // Face and size
    bool Open(const std::string& path, int pixelSize);
    void SetPixelSize(int pixelSize);
    bool HasGlyph(unsigned codepoint) const;

    // Glyphs and strings
    GlyphImage Render(unsigned codepoint) const;
    int TextWidth(const std::string& ascii, double tracking) const;

private:
    struct Impl;
    Impl* impl_;
};

// The Unicode character of an ISO-8859-7 byte (0 for bytes the code page leaves unassigned).
unsigned Iso8859_7ToUnicode(int code);
