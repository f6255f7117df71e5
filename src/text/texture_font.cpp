#include "text/texture_font.h"

#include <GL/gl.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <string>

#include "image/texture_loading.h"
#include "platform/platform.h"
#include "render/engine_state.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kFontCount = 16;
constexpr double kMaxWidthFactor = 1.3;

// Bytes that a preceding ';' turns into an accented letter.
bool IsAccentedLetter(unsigned char c) {
    return c == 225 || c == 229 || c == 232 || c == 233 || c == 239 || c == 245 || c == 247;
}

// A word of the file quoted in a box: a binary file's bytes would reach the box raw (control
// characters, broken UTF-8), so what is not printable ASCII is written \xNN, and a long word is
// cut.
constexpr size_t kQuotedWordBytes = 24;
std::string Printable(const std::string& word) {
    std::string shown;
    for (size_t i = 0; i < word.size() && i < kQuotedWordBytes; ++i) {
        const unsigned char c = static_cast<unsigned char>(word[i]);
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            shown += static_cast<char>(c);
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            shown += escaped;
        }
    }
    if (word.size() > kQuotedWordBytes) shown += "...";
    return shown;
}

void BindSlot(EngineState* engine, int32_t slot) {
    glBindTexture(GL_TEXTURE_2D, engine->ResolveSlot(slot));
}

}  // namespace

int ParseFontDescription(std::istream& in, int32_t glyphWidth[256], std::string* why) {
    for (int c = 0; c < 256; ++c) glyphWidth[c] = 0;
    std::string header;
    if (!(in >> header)) {
        if (why) *why = "it is empty";
        return 0;
    }
    if (!(in >> header)) {
        if (why) *why = "it holds no glyph width after its two header words";
        return 0;
    }
    const std::istream::pos_type firstRecord = in.tellg();
    int records = 0;
    for (; records < kFontRecordCount; ++records) {
        int code = 0;
        char separator = 0;
        int width = 0;
        if (!(in >> code >> separator >> width)) break;
        if (width == INT_MAX) break;  // the stored width + 1 would not fit
        glyphWidth[records] = width + 1;
    }
    if (records == 0 && why && !in.bad()) {
        // The record's first word, read again from where the record began.
        std::string word;
        in.clear();
        in.seekg(firstRecord);
        if (!(in >> std::setw(kQuotedWordBytes + 1) >> word))
            *why = "it holds no glyph width after its two header words";
        else
            *why =
                "its first record is not a number, a separator character and a width (it "
                "begins \"" +
                Printable(word) + "\")";
    }
    return records;
}

void LoadTextureFont(EngineState* engine, const char* firstAtlas, const char* secondAtlas,
                     const char* extraImage, const char* description, int32_t fontNumber,
                     int32_t atlasSize) {
    if (fontNumber < 0 || fontNumber >= kFontCount) return;
    // Font 2, for example, takes kFontAtlasSlot + 4 and + 5, while the extra image has the same
    // slot for every font.
    LoadTextureFile(engine, firstAtlas, kFontAtlasSlot + 2 * fontNumber);
    LoadTextureFile(engine, secondAtlas, kFontAtlasSlot + 2 * fontNumber + 1);
    LoadTextureFile(engine, extraImage, kExtraFontImageSlot);
    TextureFontTable& font = engine->fonts[fontNumber];
    // Cleared so that an older error is not reported as this one, and copied right after the open
    // and again after the parse, before further calls can change it.
    errno = 0;
    std::ifstream in(std::filesystem::u8path(description));  // the wide name on Windows
    const bool opened = in.is_open();
    const int openError = errno;
    std::string lacking;
    const int records = ParseFontDescription(in, font.glyphWidth, &lacking);
    const int readError = errno;
    // Without widths every line of text would vanish while the show went on as if nothing were
    // wrong: a description that cannot be read or holds no record ends the program, in the
    // texture loader's manner, saying why on the line after its name. A short or oddly written
    // one keeps what could be read.
    if (!opened || in.bad() || records == 0) {
        std::string why;
        if (!opened)
            why = openError ? std::strerror(openError) : "it cannot be opened";
        else if (in.bad())
            why = readError ? std::strerror(readError) : "it cannot be read";
        else
            why = lacking;
        const std::string text = std::string(description) + "\n" + why;
        platform::ShowMessageBox(text.c_str(), !opened || in.bad() ? "Ini" : "Ini !",
                                 platform::MessageButtons::Ok, platform::MessageIcon::Information);
        platform::ExitProcess(1);
    }
    font.atlasSize = atlasSize;
}

namespace {
// One quad of the atlas, its texture rectangle from (left, bottom) to (right, top) drawn from
// (xL, yTop) to (xR, yBot), inside glBegin(GL_QUADS).
void AtlasQuad(double left, double bottom, double right, double top, int xL, int xR, int yTop,
               int yBot) {
    glTexCoord2d(left, bottom);
    glVertex2i(xL, yTop);
    glTexCoord2d(right, bottom);
    glVertex2i(xR, yTop);
    glTexCoord2d(right, top);
    glVertex2i(xR, yBot);
    glTexCoord2d(left, top);
    glVertex2i(xL, yBot);
}
}  // namespace

void DrawTextLine(EngineState* engine, std::string_view text, int32_t x, int32_t y, int32_t size,
                  const double* widthFactor, int32_t atlasVariant, const double* progress) {
    if (atlasVariant < 0 || atlasVariant >= 2 * kFontCount) return;
    const TextureFontTable& font = engine->fonts[atlasVariant / 2];
    const int cell = font.atlasSize / 16;
    if (cell > kMaxFontCellPixels) platform::ExitProcess(0);
    if (cell <= 0) return;  // no font loaded in this table

    GLfloat current[4];
    glGetFloatv(GL_CURRENT_COLOR, current);
    const double red = current[0], green = current[1], blue = current[2];
    glEnable(GL_TEXTURE_2D);
    BindSlot(engine, kFontAtlasSlot + atlasVariant);

    const double glyphSide = size;
    double pen = x;
    const int yTop = static_cast<int>(y - glyphSide / 2 + glyphSide);
    const int yBot = static_cast<int>(y - glyphSide / 2);
    const double stretch = std::fmin(std::fmax(*widthFactor, 0.0), kMaxWidthFactor);

    glBegin(GL_QUADS);
    const double cellSide = cell;
    const int length = static_cast<int>(text.size());
    const double shown = *progress;
    // Progress above 1 would reveal bytes past the end of the line.
    int drawn = std::min(static_cast<int>(length * shown), length);
    int cursor = -1;
    if (drawn != length) {
        drawn += 1;
        cursor = drawn - 1;
    }
    const double settle = 2 - 2 * shown;
    const double brightness = settle * settle * settle + 1;
    const double revealed = std::fmin(std::fmax(shown, 0.0), 1.0);
    const double glow = 1.4 * (red + green + blue) * std::sin(kPi * revealed);
    glColor3d(brightness * red, brightness * green, brightness * blue);
    const double scale = glyphSide / cellSide;

    for (int i = 0; i < drawn; ++i) {
        int glyph;
        double advance;
        bool accented = false;
        if (i == cursor) {
            glEnd();
            BindSlot(engine, kFontAtlasSlot + atlasVariant + (atlasVariant + 1) % 2);
            glBegin(GL_QUADS);
            glColor3d(0.3 * glow, glow, 0.7 * glow);
            glyph = kCursorGlyph;
            advance = font.glyphWidth[kCursorGlyph] * stretch;
        } else {
            glyph = static_cast<unsigned char>(text[i]);
            advance = font.glyphWidth[glyph] * stretch * 0.99;
            if (glyph == ';' && i < drawn - 1 &&
                IsAccentedLetter(static_cast<unsigned char>(text[i + 1]))) {
                accented = true;
                ++i;
                glyph = static_cast<unsigned char>(text[i]);
                advance = font.glyphWidth[glyph] * stretch * 0.99;
            }
        }
        // The glyph sits centred in its cell: shift the cell left so the ink starts at the pen.
        const double pad = cellSide - advance;
        pen -= pad * scale * 0.415;
        const int xL = static_cast<int>(pen);
        const int xR = static_cast<int>(pen + glyphSide);
        const double left = (glyph % 16) / 16.0;
        const double bottom = (15 - glyph / 16) / 16.0;
        AtlasQuad(left, bottom, left + 1.0 / 16, bottom + 1.0 / 16, xL, xR, yTop, yBot);
        if (accented) AtlasQuad(0.25, 0.25, 0.3125, 0.3125, xL, xR, yTop, yBot);  // the accent
        pen += pad * 0.5 * scale * 0.83 + advance * scale * 0.83;
    }
    glEnd();
}
