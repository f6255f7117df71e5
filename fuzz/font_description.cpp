// Feeds arbitrary text to the font description parser: it must never read or write past the
// width table, overflow a width, or store anything for code 255.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "text/texture_font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    int32_t widths[258];
    widths[0] = widths[257] = 0x5A5A5A5A;  // guards on both sides of the table
    int records = ParseFontDescription(in, widths + 1);
    if (records < 0 || records > kFontRecordCount) std::abort();
    if (widths[0] != 0x5A5A5A5A || widths[257] != 0x5A5A5A5A) std::abort();
    if (widths[1 + 255] != 0) std::abort();
    for (int c = records; c < kFontRecordCount; ++c)
        if (widths[1 + c] != 0) std::abort();
    return 0;
}
