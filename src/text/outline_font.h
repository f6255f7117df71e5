// Outline font: filled glyph display lists built from a system serif face at window creation.
// One list unit is the font's em height, as in the metrics stored with the lists.
#pragma once
#include <string>

struct EngineState;

constexpr int kOutlineFontLists = 256;           // display lists reserved from outlineFontListBase
constexpr int kOutlineFontGlyphs = 123;          // codes 0..122 are compiled
constexpr double kOutlineChordDeviation = 0.01;  // largest gap between a curve and its chords

// --- face lookup
// The font file of "Georgia", or of the best installed serif face; false when none is found.
bool FindOutlineFace(std::string* fileName, int* faceIndex, std::string* familyName);

// --- building
// Compiles codes 0..122 into the 256 lists from outlineFontListBase and fills their metrics.
void CreateOutlineFont(EngineState* engine);
