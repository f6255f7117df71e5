// Decoder internals shared by the jpeg_*.cpp files: the failure carrier, Huffman tables and the
// hot bit-reader paths.
#pragma once
#include <cstdint>
#include <cstring>

#include "image/jpeg_decoder.h"

// Carries a failure code from the point of detection to the public operation in progress.
struct JpegFailure {
    int code;
};

struct JpegHuffmanTable {
    uint8_t counts[17];    // counts[1..16]: codes of each length, as received
    uint8_t symbols[256];  // symbol values in code order, as received
    int symbolCount;
    // Decoding table, rebuilt at every scan start.
    uint16_t lookup[256];  // (length << 8) | symbol for codes of up to 8 bits, else 0
    int32_t maxCode[18];   // largest code of each length, -1 when the length has none
    int32_t valueOffset[18];
};

inline void JpegDecoder::FillBits() {
    // Six bytes at once when none of them can be a marker or a stuffed byte.
    if (bitCount <= 16 && inputEnd - inputPos >= 12) {
        const uint8_t* p = input + inputPos;
        if (p[0] != 0xFF && p[1] != 0xFF && p[2] != 0xFF &&
            p[3] != 0xFF && p[4] != 0xFF && p[5] != 0xFF) {
            uint64_t bytes = (uint64_t(p[0]) << 40) | (uint64_t(p[1]) << 32) |
                             (uint64_t(p[2]) << 24) | (uint64_t(p[3]) << 16) |
                             (uint64_t(p[4]) << 8) | uint64_t(p[5]);
            bitBuffer |= bytes << (16 - bitCount);
            bitCount += 48;
            inputPos += 6;
            return;
        }
    }
    FillBitsSlow();
}

inline int JpegDecoder::DecodeSymbol(const JpegHuffmanTable* table) {
    unsigned entry = table->lookup[bitBuffer >> 56];
    if (entry >= 0x100) {
        unsigned length = entry >> 8;
        bitBuffer <<= length;
        bitCount -= length;
        return entry & 0xFF;
    }
    return DecodeLongSymbol(table);
}

// Sign extension of an s-bit magnitude category value.
inline int ExtendValue(int value, int size) {
    return value < (1 << (size - 1)) ? value - (1 << size) + 1 : value;
}
