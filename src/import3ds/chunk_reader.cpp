// Loading a 3DS file into memory and the bounds-checked reading layer over its bytes.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>

#include "import3ds/model_scene_3ds.h"

// Reads the whole file into a local vector and passes it to LoadMemory, which does the parsing. A
// failure found here leaves its reason in loadFailure and returns before Clear runs, so the scene
// loaded earlier stays as it was.
bool ModelScene3DS::LoadFile(const char* path) {
    dataEndedEarly = false;
    if (path == nullptr) {
        loadFailure = "no file name";
        return false;
    }
    // A folder opens for reading on some systems and then seems endless.
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) {
        loadFailure = std::strerror(EISDIR);
        return false;
    }
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        loadFailure = std::strerror(errno);
        return false;
    }
    long length = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) length = std::ftell(file);
    // From here to the close below, an empty loadFailure means that no step has failed yet.
    loadFailure = length < 0 ? std::strerror(errno) : "";
    // Positions are 32-bit, so a larger file cannot be addressed.
    if (length >= 0 && static_cast<unsigned long>(length) >= 0xFFFFFFFFul)
        loadFailure = "larger than the 4 GiB a 3DS file can address";
    if (loadFailure.empty() && std::fseek(file, 0, SEEK_SET) != 0)
        loadFailure = std::strerror(errno);
    if (!loadFailure.empty()) {
        std::fclose(file);
        return false;
    }
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(static_cast<size_t>(length));
    } catch (const std::bad_alloc&) {
        std::fclose(file);
        loadFailure = "out of memory";
        return false;
    }
    // An empty file skips fread, matches its size of 0 and goes on to Parse, which reports the
    // missing main chunk.
    const size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), file);
    const bool readFailed = std::ferror(file) != 0;
    // Saved before fclose, which may overwrite errno.
    const int readError = errno;
    std::fclose(file);
    if (got != bytes.size()) {
        loadFailure = readFailed ? std::strerror(readError) : "the file shrank while it was read";
        return false;
    }
    return LoadMemory(bytes.data(), bytes.size());
}

// Parses bytes that belong to the caller and are needed just for the length of this call. The size
// limit keeps all offsets in 32 bits, and a chunk end capped at 0xFFFFFFFF still lies past any
// accepted size. An oversized count is refused before Clear, so the old scene survives it.
bool ModelScene3DS::LoadMemory(const uint8_t* bytes, size_t count) {
    dataEndedEarly = false;
    brokenChunkAt = -1;
    recordsDropped = false;
    if (count >= 0xFFFFFFFFu) {
        loadFailure = "larger than the 4 GiB a 3DS file can address";
        return false;
    }
    if (bytes == nullptr) count = 0;
    AttachBuffer(bytes, static_cast<uint32_t>(count));
    Clear();
    loadFailure.clear();
    bool result = false;
    try {
        result = Parse();
    } catch (const std::bad_alloc&) {
        result = false;
        loadFailure = "out of memory";
    }
    // Runs after success, failure and exhausted memory alike, so no pointer to the caller's bytes
    // is left behind; LoadFile's vector dies right after this.
    DetachBuffer();
    return result;
}

void ModelScene3DS::AttachBuffer(const uint8_t* bytes, uint32_t count) {
    data = bytes;
    size = bytes != nullptr ? count : 0;
    position = 0;
    readError = false;
}

void ModelScene3DS::DetachBuffer() {
    data = nullptr;
    size = 0;
    position = 0;
}

// Takes n bytes at position, or flags the failure and leaves position alone.
static bool TakeBytes(const uint8_t* data, uint32_t size, uint32_t& position, bool& readError,
                      uint32_t n, uint8_t* out) {
    // position is compared with size first, so the subtraction cannot wrap. With size 10 and
    // position 8, a 4-byte read finds 2 bytes left, fails and leaves position at 8.
    if (data == nullptr || size == 0 || position > size || size - position < n) {
        readError = true;
        return false;
    }
    std::memcpy(out, data + position, n);
    position += n;
    return true;
}

// Little-endian whatever the host: bytes 34 12 give 0x1234. A failed read returns 0 and sets
// readError, so callers can carry on without testing every value.
int16_t ModelScene3DS::ReadInt16() {
    uint8_t b[2];
    if (!TakeBytes(data, size, position, readError, 2, b)) return 0;
    return static_cast<int16_t>(b[0] | (b[1] << 8));
}

uint16_t ModelScene3DS::ReadUint16() {
    return static_cast<uint16_t>(ReadInt16());
}

// The bytes are widened to unsigned before shifting, because a top byte of 0x80 or more would not
// fit in a signed int after a shift by 24.
uint32_t ModelScene3DS::ReadUint32() {
    uint8_t b[4];
    if (!TakeBytes(data, size, position, readError, 4, b)) return 0;
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
           (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

int32_t ModelScene3DS::ReadInt32() {
    return static_cast<int32_t>(ReadUint32());
}

// The four bytes are taken as the float's bit pattern, with no numeric conversion. A failed read
// gives 0.0f.
float ModelScene3DS::ReadFloat() {
    const uint32_t bits = ReadUint32();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

uint8_t ModelScene3DS::ReadUint8() {
    uint8_t b = 0;
    if (!TakeBytes(data, size, position, readError, 1, &b)) return 0;
    return b;
}

int8_t ModelScene3DS::ReadInt8() {
    return static_cast<int8_t>(ReadUint8());
}

// Clears readError and stops at the last byte: with size 100, SeekTo(100) lands on 99. A header
// read from there fails for want of bytes and comes back invalid, which is what ends the chunk
// loops at the end of the data.
void ModelScene3DS::SeekTo(uint32_t p) {
    if (p >= size) p = size == 0 ? 0 : size - 1;
    position = p;
    readError = false;
}

// A header is a 16-bit id and a 32-bit length that counts the header itself. At offset 100 with
// length 20, start is 106 and end is 120. brokenChunkAt keeps the offset of the first chunk whose
// length is below 6.
ChunkHeader ModelScene3DS::ReadChunkHeader() {
    ChunkHeader h;
    h.id = ReadUint16();
    // The flag is put aside so that lengthRead reflects the length alone, then the earlier error
    // is merged back in.
    const bool earlierError = readError;
    readError = false;
    const uint32_t length = ReadUint32();
    const bool lengthRead = !readError;
    readError = readError || earlierError;
    h.start = position;
    if (!lengthRead || length < 6) {
        // A chunk shorter than its own header cannot be walked over.
        if (lengthRead && brokenChunkAt < 0) brokenChunkAt = int64_t{h.start} - 6;
        h.end = h.start - 6 + (lengthRead ? length : 0);
        h.valid = false;
        return h;
    }
    // Added in 64 bits, since a corrupt length near 4 GiB would wrap and point backwards.
    const uint64_t end = static_cast<uint64_t>(h.start) + length - 6;
    h.end = end > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(end);
    h.valid = true;
    return h;
}

// Searches from the current position, not from parent.start, so callers seek first and can repeat
// the call for the next match. On success position is at the found chunk's payload; on failure
// want is unchanged.
bool ModelScene3DS::FindChunk(ChunkHeader& want, const ChunkHeader& parent) {
    if (position >= parent.end) return false;
    ChunkHeader h = ReadChunkHeader();
    // Every step moves forward, because only well-formed chunks are stepped over.
    while (h.valid && h.id != want.id) {
        if (h.end >= parent.end) return false;
        SeekTo(h.end);
        h = ReadChunkHeader();
    }
    if (!h.valid) return false;
    want.start = h.start;
    want.end = h.end;
    want.valid = true;
    return true;
}

// Stores up to limit - 1 characters plus a terminator and consumes at most limit bytes. With limit
// 20, a longer name is cut to 19 characters and its remainder stays unread.
int ModelScene3DS::ReadString(char* destination, int limit) {
    if (destination == nullptr || limit <= 0) return 0;
    if (data == nullptr || size == 0 || position >= size) {
        readError = true;
        destination[0] = 0;  // a failed name reads as empty, never as the previous one
        return 0;
    }
    int stored = 0;
    uint8_t c = ReadUint8();
    while (c != 0 && stored < limit - 1) {
        destination[stored++] = static_cast<char>(c);
        // The flag is cleared to see whether this one read failed. Running out of data ends the
        // string with what was stored and leaves readError set; otherwise the earlier flag
        // returns.
        const bool before = readError;
        readError = false;
        c = ReadUint8();
        if (readError) break;
        readError = before;
    }
    destination[stored] = 0;
    return stored;
}

// Seeks to the payload itself, so a header just read can be passed straight in. Float colours are
// taken as they are, while byte colours are scaled by 1/255: 255 gives about 1.0 and 128 about
// 0.502.
Float3 ModelScene3DS::ReadColour(const ChunkHeader& chunk) {
    SeekTo(chunk.start);
    Float3 colour;
    switch (chunk.id) {
        case 0x0010:
        case 0x0013:
            colour.x = ReadFloat();
            colour.y = ReadFloat();
            colour.z = ReadFloat();
            break;
        case 0x0011:
        case 0x0012:
            colour.x = ReadUint8() * 0.003921569f;
            colour.y = ReadUint8() * 0.003921569f;
            colour.z = ReadUint8() * 0.003921569f;
            break;
        default:
            break;
    }
    return colour;
}

// The integer form holds whole percents, so 50 becomes 0.5; the float form is returned unscaled.
float ModelScene3DS::ReadPercent(const ChunkHeader& chunk) {
    SeekTo(chunk.start);
    if (chunk.id == 0x0030) return static_cast<float>(ReadInt16() * 0.01);
    if (chunk.id == 0x0031) return ReadFloat();
    return 0.0f;
}

// Walks the sub-chunks until one is invalid or reaches past the map's end. Unknown ids are
// skipped, and fields without a sub-chunk keep their values.
void ModelScene3DS::ReadMap(const ChunkHeader& chunk, MaterialMap& map) {
    SeekTo(chunk.start);
    ChunkHeader h = ReadChunkHeader();
    while (h.valid && h.end <= chunk.end) {
        switch (h.id) {
            case 0x0030:
                map.strength = ReadPercent(h);
                break;
            case 0xA300: {
                char fileName[20];
                ReadString(fileName, sizeof fileName);
                std::memcpy(map.name, fileName, std::strlen(fileName) + 1);
                break;
            }
            case 0xA354:
                map.uScale = ReadFloat();
                break;
            case 0xA356:
                map.vScale = ReadFloat();
                break;
            case 0xA358:
                map.uOffset = ReadFloat();
                break;
            case 0xA35A:
                map.vOffset = ReadFloat();
                break;
            case 0xA35C:
                map.rotation = ReadFloat();
                break;
            default:
                break;
        }
        // Goes by the header's end, not by what the case consumed, so a cut name or an unread
        // payload cannot shift the next header.
        SeekTo(h.end);
        h = ReadChunkHeader();
    }
}

// Sets just the id to look for; FindChunk fills in the range, so one object serves a whole series
// of searches.
ChunkHeader WantedChunk(uint16_t id) {
    ChunkHeader h;
    h.id = id;
    return h;
}

// The optional floats are read and discarded to bring position to the key's own values. Flags of
// 0xC000, for example, skip two floats, or 8 bytes.
int32_t ModelScene3DS::ReadKeyHeader() {
    const int32_t frame = ReadInt32();
    const uint16_t flags = ReadUint16();
    // Tension, continuity, bias, ease to and ease from: one float each when present.
    for (int bit = 15; bit >= 11; --bit) {
        if (flags & (1u << bit)) ReadFloat();
    }
    return frame;
}

// Counts to the chunk's end or the end of the data, whichever comes first, and gives 0 once
// position is past it. Readers divide this by the record size to limit counts taken from the file.
uint32_t ModelScene3DS::BytesLeftIn(const ChunkHeader& chunk) const {
    const uint32_t end = chunk.end < size ? chunk.end : size;
    return position < end ? end - position : 0;
}
