// Texture font: a 16 x 16 glyph atlas with per-glyph widths, and the typed-in text lines drawn
// with it.
#pragma once
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>

struct EngineState;

constexpr int kCursorGlyph = 16;         // glyph drawn for the character being typed
constexpr int kAccentGlyph = 180;        // accent mark laid over accented vowels
constexpr int kFontRecordCount = 255;    // width records in a description, codes 0..254
constexpr int kMaxFontCellPixels = 100;  // larger atlas cells end the show

// --- loading
// Fills `glyphWidth` from a font description (two header words, then per code an integer, one
// separator character and the width); stores width + 1, leaves unread entries and code 255 at 0.
// Returns the number of records read; when it is 0, *why (if given) says what the text lacks.
int ParseFontDescription(std::istream& in, int32_t glyphWidth[256], std::string* why = nullptr);
// Loads the two atlases of font n into slots 89000 + 2n and 89001 + 2n, the extra image into
// 89999, then the glyph widths from the description. A description that cannot be read or holds
// no record ends the program with a box naming it, as a missing image does; a short one keeps
// what it has.
void LoadTextureFont(EngineState* engine, const char* firstAtlas, const char* secondAtlas,
                     const char* extraImage, const char* description, int32_t fontNumber,
                     int32_t atlasSize);

// --- drawing
// Types `text` in from the left as far as `progress` (0..1) in quads of side `size` at (x, y),
// with a glowing cursor glyph from the odd atlas; the current GL colour is the settled colour.
// Atlas variant v uses slot 89000 + v and the widths of font v / 2. Allocates nothing.
void DrawTextLine(EngineState* engine, std::string_view text, int32_t x, int32_t y, int32_t size,
                  const double* widthFactor, int32_t atlasVariant, const double* progress);
