// The decoder's lower layers: the file source, the block registry, failure unwinding, input
// buffering and the byte and bit readers.
#include <cstdlib>
#include <cstring>

#include "image/jpeg_decoder.h"
#include "image/jpeg_internal.h"

// --- file source

JpegFileSource::~JpegFileSource() {
    if (file) std::fclose(file);
    file = nullptr;
    atEnd = failed = false;
}

bool JpegFileSource::Open(const char* path) {
    if (file) std::fclose(file);
    atEnd = failed = false;
    file = std::fopen(path, "rb");
    return file != nullptr;
}

int32_t JpegFileSource::Read(uint8_t* buffer, int32_t maxBytes, bool& endFlag) {
    if (!file) return -1;
    if (atEnd) {
        endFlag = true;
        return 0;
    }
    if (failed) return -1;
    if (maxBytes <= 0) return 0;
    size_t got = std::fread(buffer, 1, static_cast<size_t>(maxBytes), file);
    if (got < static_cast<size_t>(maxBytes)) {
        if (std::ferror(file)) {
            failed = true;
            return -1;
        }
        atEnd = true;
        endFlag = true;
    }
    return static_cast<int32_t>(got);
}

// --- failure and memory

void JpegDecoder::Fail(int code) {
    throw JpegFailure{code};
}

void JpegDecoder::HandleFailure(int code) {
    if (errorCode == 0) errorCode = code;
    ReleaseBlocks();
    if (source) source->NotifyStop();
    source = nullptr;
}

void* JpegDecoder::TakeBlock(size_t size) {
    int slot = 0;
    while (slot < kRegistrySlots && registry[slot]) ++slot;
    if (slot == kRegistrySlots) Fail(kJpegRegistryFull);
    void* raw = std::calloc(1, size + 8);
    if (!raw) Fail(kJpegOutOfMemory);
    registry[slot] = raw;
    uintptr_t address = reinterpret_cast<uintptr_t>(raw);
    return reinterpret_cast<void*>((address + 7) & ~uintptr_t(7));
}

void JpegDecoder::ReleaseBlocks() {
    for (void*& block : registry) {
        std::free(block);
        block = nullptr;
    }
    // Everything below pointed into the registry.
    input = nullptr;
    inputPos = inputEnd = 0;
    for (JpegHuffmanTable*& table : huffman) table = nullptr;
    colour = nullptr;
    for (Component& component : components) component.dcStore = component.acStore = nullptr;
    rowBlocks = nullptr;
    rowExtents = nullptr;
    rowSamples = nullptr;
    lines[0] = lines[1] = nullptr;
}

// --- input buffering

void JpegDecoder::RefillInput() {
    // Keep the unread bytes so a reader can look one byte past a 0xFF.
    int unread = inputEnd - inputPos;
    if (unread > 0 && inputPos > 0) std::memmove(input, input + inputPos, unread);
    inputPos = 0;
    inputEnd = unread;
    while (inputEnd < kInputSize && !sourceEnded) {
        bool endFlag = false;
        int32_t room = kInputSize - inputEnd;
        int32_t got = source->Read(input + inputEnd, room, endFlag);
        if (got < 0 || got > room) Fail(kJpegSourceFailed);
        inputEnd += got;
        if (endFlag) sourceEnded = true;
        // A source that gives nothing without reporting the end is asked again next time.
        if (got == 0) break;
    }
}

int JpegDecoder::ReadByte() {
    if (inputPos == inputEnd) {
        RefillInput();
        if (inputPos == inputEnd) {
            // Past the end the stream reads as an endless run of EOI markers.
            fillWithEnd = !fillWithEnd;
            return fillWithEnd ? 0xFF : 0xD9;
        }
    }
    return input[inputPos++];
}

int JpegDecoder::ReadWord() {
    int high = ReadByte();
    return (high << 8) | ReadByte();
}

int JpegDecoder::EntropyByte() {
    if (inputEnd - inputPos < 2) RefillInput();
    if (inputPos == inputEnd) return 0xFF;
    int value = input[inputPos];
    if (value != 0xFF) {
        ++inputPos;
        return value;
    }
    // A marker stays in place for the marker scanner; only stuffed 0xFF 0x00 is consumed.
    if (inputEnd - inputPos >= 2 && input[inputPos + 1] == 0) inputPos += 2;
    return 0xFF;
}

JpegBits JpegDecoder::FillBitsSlow(JpegBits bits) {
    while (bits.count <= 56) {
        bits.buffer |= static_cast<uint64_t>(EntropyByte()) << (56 - bits.count);
        bits.count += 8;
    }
    return bits;
}

int JpegDecoder::GetBits(int count) {
    if (count == 0) return 0;
    if (bitCount < count) FillBits();
    int value = static_cast<int>(bitBuffer >> (64 - count));
    bitBuffer <<= count;
    bitCount -= count;
    return value;
}

int JpegDecoder::GetBit() {
    return GetBits(1);
}
