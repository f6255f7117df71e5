// PNG files for the tools: the capture's frames and the generated media.
#pragma once
#include <cstdint>

// Writes a top-row-first packed RGB picture as an 8-bit RGB PNG at a zlib level (0..9: the
// capture favours speed, the committed media the smallest files); false on any failure.
bool WritePngFile(const char* path, const uint8_t* rgb, int width, int height,
                  int compressionLevel);
