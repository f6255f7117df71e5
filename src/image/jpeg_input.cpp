// The decoder's lower layers: the file source, the block registry, failure unwinding, input
// buffering and the byte and bit readers.
#include <cstdlib>
#include <cstring>

#include "image/jpeg_decoder.h"
#include "image/jpeg_internal.h"
#include "platform/platform.h"

// --- file source

JpegFileSource::~JpegFileSource() {
    if (file) std::fclose(file);
    file = nullptr;
    atEnd = failed = false;
}

// The object can be reused: the old stream is closed and both flags are cleared first, so an end
// or error seen in the previous file cannot affect the next one. After a failed open file is null,
// and Read answers -1.
bool JpegFileSource::Open(const char* path) {
    if (file) std::fclose(file);
    atEnd = failed = false;
    file = platform::OpenFile(path, "rb");
    return file != nullptr;
}

int32_t JpegFileSource::Read(uint8_t* buffer, int32_t maxBytes, bool& endFlag) {
    if (!file) return -1;
    // Once the end was seen, later calls repeat the flag with a count of 0 and leave the stream
    // alone.
    if (atEnd) {
        endFlag = true;
        return 0;
    }
    if (failed) return -1;
    if (maxBytes <= 0) return 0;
    size_t got = std::fread(buffer, 1, static_cast<size_t>(maxBytes), file);
    // A short fread means either the end or an error, and only ferror tells them apart. The last
    // bytes come back together with the end flag. When the file's length is an exact multiple of
    // the request, the flag comes one call later, with a count of 0.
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

namespace {

// Reasons for the codes -200 (first) to -233 (last); null where no failure has the number.
const char* const kFailureReasons[] = {
    "Huffman table with too many codes",                                // -200
    "Huffman table number selects no table",                            // -201
    "Huffman table segment too short",                                  // -202
    "quantisation table segment too short",                             // -203
    "quantisation table number above 3",                                // -204
    "sample precision other than 8 bits",                               // -205
    "image height 0 or above 8192",                                     // -206
    "image width 0 or above 8192",                                      // -207
    "more than 4 colour components",                                    // -208
    "frame header length does not match its components",                // -209
    "marker segment length below 2",                                    // -210
    "restart interval segment of the wrong length",                     // -211
    "malformed scan header",                                            // -212
    "scan names a component that is not in the frame",                  // -213
    nullptr,                                                            // -214
    "arithmetic coding is not supported",                               // -215
    "marker out of place, or no scan before the end of the image",      // -216
    "not a JPEG file (no start-of-image marker)",                       // -217
    "unsupported JPEG process (lossless, hierarchical or arithmetic)",  // -218
    "quantisation table segment ends inside a table",                   // -219
    nullptr,                                                            // -220
    "too many memory blocks",                                           // -221
    "scan uses an undefined quantisation table",                        // -222
    "scan uses an undefined Huffman table",                             // -223
    nullptr,                                                            // -224
    "only greyscale and three-component colour images are supported",   // -225
    "unsupported chroma sampling",                                      // -226
    "corrupt data in the entropy-coded segment",                        // -227
    "restart marker missing or out of order",                           // -228
    "image too wide, or a block outside the image",                     // -229
    "invalid spectral selection in a progressive scan",                 // -230
    "invalid successive approximation in a progressive scan",           // -231
    "read error",                                                       // -232
    "out of memory",                                                    // -233
};
// Entries are found by their distance from -200, so a dropped line would shift every later reason.
// The range needs -200 + 233 + 1 = 34 entries.
static_assert(sizeof(kFailureReasons) / sizeof(kFailureReasons[0]) ==
                  kJpegHuffmanCountsTooMany - kJpegOutOfMemory + 1,
              "one entry per number from the first failure code to the last");

}  // namespace

const char* JpegFailureReason(int code) {
    // Code -227 gives index 27. Codes above -200, 0 included, give a negative index and fall out
    // at the range test.
    int index = kJpegHuffmanCountsTooMany - code;
    if (index < 0 || index >= int(sizeof(kFailureReasons) / sizeof(kFailureReasons[0])))
        return "unknown failure";
    const char* reason = kFailureReasons[index];
    return reason ? reason : "unknown failure";
}

// Throwing lets the nested readers go without return-code checks. The public operation in progress
// catches the failure and passes the code to HandleFailure.
void JpegDecoder::Fail(int code) {
    throw JpegFailure{code};
}

// The first code is kept, so a later failure cannot hide the original cause. Clearing source
// afterwards keeps the destructor from sending NotifyStop a second time.
void JpegDecoder::HandleFailure(int code) {
    if (errorCode == 0) errorCode = code;
    ReleaseBlocks();
    if (source) source->NotifyStop();
    source = nullptr;
}

// Hands out zeroed memory that the registry owns: callers keep the pointer but must not free it,
// because ReleaseBlocks does. The slot is found before allocating, so a full registry fails
// without leaking a block.
void* JpegDecoder::TakeBlock(size_t size) {
    int slot = 0;
    while (slot < kRegistrySlots && registry[slot]) ++slot;
    if (slot == kRegistrySlots) Fail(kJpegRegistryFull);
    void* raw = std::calloc(1, size + 8);
    if (!raw) Fail(kJpegOutOfMemory);
    // The address calloc gave is stored, not the aligned one, since free accepts nothing else. The
    // 8 spare bytes cover the rounding: an address ending in 4 moves up by 4.
    registry[slot] = raw;
    uintptr_t address = reinterpret_cast<uintptr_t>(raw);
    return reinterpret_cast<void*>((address + 7) & ~uintptr_t(7));
}

// May run twice, as after a failure followed by destruction: emptied slots are null, and free
// ignores null.
void JpegDecoder::ReleaseBlocks() {
    for (void*& block : registry) {
        std::free(block);
        block = nullptr;
    }
    // Everything below pointed into the registry.
    input = nullptr;
    // Equal positions mean no unread bytes, so nothing counts as available in the freed buffer.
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
    // The ranges may overlap, hence memmove. With position 4095 and end 4096, one byte moves to
    // the front and 4095 bytes of room remain.
    if (unread > 0 && inputPos > 0) std::memmove(input, input + inputPos, unread);
    inputPos = 0;
    inputEnd = unread;
    // A source may deliver less than asked for, so reading goes on until the buffer is full or the
    // end is reported.
    while (inputEnd < kInputSize && !sourceEnded) {
        bool endFlag = false;
        int32_t room = kInputSize - inputEnd;
        int32_t got = source->Read(input + inputEnd, room, endFlag);
        // A count above the room would put inputEnd past the buffer, so it is treated like a read
        // failure.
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
            ranPastEnd = true;
            // Toggled before use, so the first filler byte is 0xFF and the second 0xD9. The state
            // outlives the call, which keeps the pairs whole for ScanMarkers.
            fillWithEnd = !fillWithEnd;
            return fillWithEnd ? 0xFF : 0xD9;
        }
    }
    return input[inputPos++];
}

int JpegDecoder::ReadWord() {
    int high = ReadByte();
    // The high byte is read in its own statement because the operands of | have no fixed
    // evaluation order.
    return (high << 8) | ReadByte();
}

int JpegDecoder::EntropyByte() {
    // Two bytes are needed to tell a stuffed 0xFF 0x00 from a marker, so the buffer is refilled
    // even when one byte is left.
    if (inputEnd - inputPos < 2) RefillInput();
    if (inputPos == inputEnd) {
        ranPastEnd = true;
        // Supplies one bits, just as at a marker, and leaves fillWithEnd alone so that ReadByte
        // can still start its filler with 0xFF.
        return 0xFF;
    }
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
    // Each byte goes right below the bits already held: with 10 bits present the shift is 46. The
    // loop ends with 57 to 64 valid bits.
    while (bits.count <= 56) {
        bits.buffer |= static_cast<uint64_t>(EntropyByte()) << (56 - bits.count);
        bits.count += 8;
    }
    return bits;
}

int JpegDecoder::GetBits(int count) {
    // Without this exit the shift below would be by 64, which is undefined for a 64-bit value.
    if (count == 0) return 0;
    // A fill leaves at least 56 bits, so one is enough for any count up to that.
    if (bitCount < count) FillBits();
    int value = static_cast<int>(bitBuffer >> (64 - count));
    bitBuffer <<= count;
    bitCount -= count;
    return value;
}

int JpegDecoder::GetBit() {
    return GetBits(1);
}
