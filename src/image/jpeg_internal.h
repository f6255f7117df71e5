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
    // AC codes whose code and value bits fit in 9 bits, indexed by the next 9 bits:
    // value * 256 + run * 16 + bits used, or 0 when the slow path has to decode it.
    int32_t fastAc[512];
};

// The bit reader's state, kept in registers by the hot loops.
struct JpegBits {
    uint64_t buffer;  // next bit in bit 63
    int count;
};

inline JpegBits JpegDecoder::FillBits(JpegBits bits) {
    // Whole bytes up to a full buffer at once when none of the next eight can be a marker or a
    // stuffed byte. Bits of the byte after the last whole one may land below the count; they
    // are that byte's own bits, so a later fill ORs the same values over them.
    if (inputEnd - inputPos >= 8) {
        uint64_t word;
        std::memcpy(&word, input + inputPos, 8);
        word = __builtin_bswap64(word);
        const uint64_t inverted = ~word;
        if (((inverted - 0x0101010101010101ull) & ~inverted & 0x8080808080808080ull) == 0) {
            int take = (63 - bits.count) >> 3;
            bits.buffer |= word >> bits.count;
            bits.count += take * 8;
            inputPos += take;
            return bits;
        }
    }
    return FillBitsSlow(bits);
}

inline void JpegDecoder::FillBits() {
    JpegBits bits = FillBits(JpegBits{bitBuffer, bitCount});
    bitBuffer = bits.buffer;
    bitCount = bits.count;
}

// Codes longer than 8 bits: (length << 8) | symbol; 16 bits and symbol 0 when none matches.
inline int DecodeLongCode(const JpegHuffmanTable* table, uint64_t buffer) {
    int length = 9;
    int code = static_cast<int>(buffer >> (64 - length));
    while (length <= 16 && code > table->maxCode[length]) {
        ++length;
        code = static_cast<int>(buffer >> (64 - length));
    }
    if (length > 16) return 16 << 8;  // corrupt data: the neutral symbol, and move on
    int index = table->valueOffset[length] + code;
    return (length << 8) | (index >= 0 && index < 256 ? table->symbols[index] : 0);
}

// Symbol of the next code; needs at least 16 bits in the buffer.
inline int NextSymbol(const JpegHuffmanTable* table, JpegBits& bits) {
    unsigned entry = table->lookup[bits.buffer >> 56];
    if (entry < 0x100) entry = DecodeLongCode(table, bits.buffer);
    unsigned length = entry >> 8;
    bits.buffer <<= length;
    bits.count -= length;
    return entry & 0xFF;
}

// The next `size` bits (1 to 16) as an unsigned number.
inline int TakeBits(JpegBits& bits, int size) {
    int value = static_cast<int>(bits.buffer >> (64 - size));
    bits.buffer <<= size;
    bits.count -= size;
    return value;
}

inline int JpegDecoder::DecodeSymbol(const JpegHuffmanTable* table) {
    JpegBits bits{bitBuffer, bitCount};
    int symbol = NextSymbol(table, bits);
    bitBuffer = bits.buffer;
    bitCount = bits.count;
    return symbol;
}

// Sign extension of an s-bit magnitude category value.
inline int ExtendValue(int value, int size) {
    return value < (1 << (size - 1)) ? value - (1 << size) + 1 : value;
}
