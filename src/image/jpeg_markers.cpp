// The decoder's public life cycle, the start-of-image search, the marker scanner, the segment
// readers and the frame set-up.
#include <cstring>

#include "image/jpeg_decoder.h"
#include "image/jpeg_internal.h"

namespace {

constexpr int kMaxDimension = 8192;
constexpr int kMaxBlocksPerMcuRow = 6144;
// One pair of bytes is tested before the loop and 511 inside it, so the marker may start at any of
// the first 512 offsets.
constexpr int kSoiSearchBytes = 511;

// 0xC4, 0xC8 and 0xCC lie in the frame range but are not frames. Unsupported frame types still
// count here, so that ReadFrameHeader can refuse them with a fitting code.
bool IsFrameMarker(int marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

}  // namespace

JpegDecoder::JpegDecoder(JpegSource* src, bool fast) : source(src), useFastTransform(fast) {
    if (!source) {
        errorCode = kJpegSourceFailed;
        return;
    }
    // Sent before anything can fail, so the NotifyStop from HandleFailure or the destructor always
    // has its counterpart.
    source->NotifyStart();
    try {
        input = static_cast<uint8_t*>(TakeBlock(kInputSize));
        RefillInput();
        RestartBits();
        FindStartOfImage();
        // Tables ahead of the frame header are stored during the marker scan. If the scan stops at
        // SOI, EOI or SOS instead, ReadFrameHeader rejects that marker.
        ReadFrameHeader(ScanMarkers());
    } catch (const JpegFailure& failure) {
        // The exception ends here: the object is still constructed, and the caller learns of the
        // failure from ErrorCode().
        HandleFailure(failure.code);
    }
}

JpegDecoder::~JpegDecoder() {
    ReleaseBlocks();
    if (source) source->NotifyStop();
    source = nullptr;
}

// A repeated call after success returns 0 without reading anything. After any failure it keeps
// returning -1.
int JpegDecoder::Begin() {
    if (errorCode) return -1;
    if (begun) return 0;
    try {
        SetUpFrame();
        if (progressive) {
            DecodeIntoStores(false);
        } else {
            if (!SetUpScan()) Fail(kJpegUnexpectedMarker);  // EOI before the first scan
            // Components spread over several scans: all of them are read before any line.
            buffered = scanComponentCount < componentCount;
            // ReadScanHeader refuses a component named twice, so comparing the counts is enough: a
            // first scan with 1 of 3 components leads here. The argument is true because SetUpScan
            // has already been called for the first scan.
            if (buffered) DecodeIntoStores(true);
        }
        begun = true;
        return 0;
    } catch (const JpegFailure& failure) {
        HandleFailure(failure.code);
        return -1;
    }
}

// Slides a two-byte window over the input. A marker at the very start is accepted at once, without
// the check applied after junk.
void JpegDecoder::FindStartOfImage() {
    int previous = ReadByte();
    int current = ReadByte();
    if (previous == 0xFF && current == 0xD8) return;
    for (int i = 0; i < kSoiSearchBytes; ++i) {
        previous = current;
        current = ReadByte();
        if (previous == 0xFF && current == 0xD8) {
            // After leading junk the marker must be followed by another marker.
            if (inputPos == inputEnd) RefillInput();
            // The byte is only looked at, not consumed, because ScanMarkers needs this 0xFF to
            // find the next marker.
            if (inputPos == inputEnd || input[inputPos] != 0xFF) Fail(kJpegNoStartOfImage);
            return;
        }
    }
    Fail(kJpegNoStartOfImage);
}

// Consumes table and skippable segments itself and returns only the markers its caller must act
// on. It ends even on truncated data, because ReadByte then supplies EOI markers.
int JpegDecoder::ScanMarkers() {
    for (;;) {
        int byte = ReadByte();
        if (byte != 0xFF) continue;
        // A marker may be preceded by any number of 0xFF fill bytes: FF FF DB is read as DB.
        do byte = ReadByte();
        while (byte == 0xFF);
        // 0xFF 0x00 is a stuffed data byte, which can be met when entropy-coded data is left
        // unread.
        if (byte == 0x00) continue;
        if (byte == 0x01 || byte == 0xC8 || (byte >= 0xD0 && byte <= 0xD7))
            Fail(kJpegUnexpectedMarker);
        if (IsFrameMarker(byte) || byte == 0xD8 || byte == 0xD9 || byte == 0xDA) return byte;
        switch (byte) {
            case 0xC4:
                ReadHuffmanTables();
                break;
            case 0xCC:
                Fail(kJpegArithmetic);
            case 0xDB:
                ReadQuantTables();
                break;
            case 0xDD:
                ReadRestartInterval();
                break;
            default:
                SkipSegment();
                break;
        }
    }
}

void JpegDecoder::SkipSegment() {
    int length = ReadWord();
    if (length < 2) Fail(kJpegBadSegmentLength);
    // The length counts its own two bytes, which are already read: a length of 16 leaves 14 to
    // skip.
    int left = length - 2;
    while (left > 0) {
        if (inputPos == inputEnd) {
            ReadByte();  // refills, or supplies the end-of-data bytes
            // Filler bytes count as well, so the loop ends even when the data stops inside the
            // segment.
            --left;
            continue;
        }
        int take = inputEnd - inputPos < left ? inputEnd - inputPos : left;
        inputPos += take;
        left -= take;
    }
}

void JpegDecoder::ReadHuffmanTables() {
    int length = ReadWord();
    if (length < 2) Fail(kJpegHuffmanShortSegment);
    int left = length - 2;
    // One segment may hold several tables. Each is checked in full before its slot is touched, so
    // a bad one leaves the earlier definition in place.
    while (left > 0) {
        int classAndNumber = ReadByte();
        uint8_t counts[17] = {};
        int total = 0;
        for (int i = 1; i <= 16; ++i) {
            counts[i] = static_cast<uint8_t>(ReadByte());
            total += counts[i];
        }
        if (total > 255) Fail(kJpegHuffmanCountsTooMany);
        // A table takes 17 bytes, one for class and number and 16 counts, plus one for each
        // symbol.
        if (left < 17 + total) Fail(kJpegHuffmanShortSegment);
        // Bit 4 selects the AC half of the array: 0x11 gives 1 + 4 = 5, which is AC table 1.
        int index = (classAndNumber & 0x0F) + 4 * ((classAndNumber >> 4) & 1);
        if (index >= 8) Fail(kJpegHuffmanBadIndex);
        // Counts that overfill some code length cannot form a prefix code.
        int code = 0;
        // Here code is the number of codes used up at this length, doubled for each further bit.
        // One 1-bit and two 2-bit codes give 1, then 2 + 2 = 4, which is just full; a single 3-bit
        // code more makes 9, above 8, and fails.
        for (int bits = 1; bits <= 16; ++bits) {
            code += counts[bits];
            if (code > (1 << bits)) Fail(kJpegHuffmanCountsTooMany);
            code <<= 1;
        }
        if (!huffman[index])
            huffman[index] = static_cast<JpegHuffmanTable*>(TakeBlock(sizeof(JpegHuffmanTable)));
        // A redefined table reuses its block, so repeated DHT segments do not use up registry
        // slots.
        JpegHuffmanTable* table = huffman[index];
        std::memset(table, 0, sizeof(JpegHuffmanTable));
        std::memcpy(table->counts, counts, sizeof(counts));
        for (int i = 0; i < total; ++i) table->symbols[i] = static_cast<uint8_t>(ReadByte());
        table->symbolCount = total;
        left -= 17 + total;
    }
}

void JpegDecoder::ReadQuantTables() {
    int length = ReadWord();
    if (length < 2) Fail(kJpegQuantShortSegment);
    int left = length - 2;
    while (left > 0) {
        int precisionAndNumber = ReadByte();
        --left;
        int number = precisionAndNumber & 0x0F;
        if (number > 3) Fail(kJpegQuantBadIndex);
        bool wide = (precisionAndNumber >> 4) != 0;
        // Checked before the first value is written, so a segment that ends early leaves the old
        // table intact.
        if (left < (wide ? 128 : 64)) Fail(kJpegQuantSegmentEnds);
        int16_t* table = quant[number];
        for (int k = 0; k < 64; ++k) {
            int value = wide ? ReadWord() : ReadByte();
            // The two transforms need different layouts: the fast one gets scaled values in
            // natural order, the accurate one plain values in zigzag order.
            if (useFastTransform)
                PrescaleQuantValue(table, k, value);
            else
                table[k] = static_cast<int16_t>(value);
        }
        quantDefined[number] = true;
        left -= wide ? 128 : 64;
    }
}

void JpegDecoder::ReadRestartInterval() {
    if (ReadWord() != 4) Fail(kJpegBadRestartLength);
    // By the JPEG standard an interval of 0 turns restarts off.
    restartInterval = ReadWord();
}

void JpegDecoder::ReadFrameHeader(int marker) {
    if (marker == 0xC0 || marker == 0xC1)
        progressive = false;
    else if (marker == 0xC2)
        progressive = true;
    else if (marker == 0xC9)
        Fail(kJpegArithmetic);
    else
        Fail(kJpegUnsupportedFrame);
    int length = ReadWord();
    if (ReadByte() != 8) Fail(kJpegBadPrecision);
    height = ReadWord();
    if (height < 1 || height > kMaxDimension) Fail(kJpegBadHeight);
    width = ReadWord();
    if (width < 1 || width > kMaxDimension) Fail(kJpegBadWidth);
    componentCount = ReadByte();
    if (componentCount > 4) Fail(kJpegTooManyComponents);
    // This check must wait for the component count, on which the expected length depends: three
    // components need 8 + 9 = 17.
    if (length != 8 + 3 * componentCount) Fail(kJpegBadFrameLength);
    for (int i = 0; i < componentCount; ++i) {
        Component& component = components[i];
        component.id = ReadByte();
        int sampling = ReadByte();
        // 0x21 means two blocks across and one down. Whether the combination is supported is
        // decided in SetUpFrame.
        component.h = sampling >> 4;
        component.v = sampling & 0x0F;
        component.quantIndex = ReadByte();
    }
}

void JpegDecoder::ReadScanHeader() {
    int length = ReadWord();
    int count = ReadByte();
    // Three components need a length of 6 + 6 = 12.
    if (count < 1 || count > 4 || length != 6 + 2 * count) Fail(kJpegBadScanHeader);
    bool named[4] = {};
    for (int i = 0; i < count; ++i) {
        int id = ReadByte();
        int tables = ReadByte();
        int found = -1;
        // The search stops at the first match, so if two frame components share an id, the earlier
        // one is taken.
        for (int c = 0; c < componentCount && found < 0; ++c)
            if (components[c].id == id) found = c;
        if (found < 0) Fail(kJpegUnknownScanComponent);
        if (named[found]) Fail(kJpegBadScanHeader);
        named[found] = true;
        // Holds the position in components, not the id from the file.
        scanComponents[i] = found;
        components[found].dcTable = tables >> 4;
        components[found].acTable = tables & 0x0F;
    }
    scanComponentCount = count;
    ss = ReadByte();
    se = ReadByte();
    int approximation = ReadByte();
    ah = approximation >> 4;
    al = approximation & 0x0F;
    // Sequential blocks carry all 64 coefficients in one scan, so the selection bytes are read but
    // overridden.
    if (!progressive) {
        ss = 0;
        se = 63;
    }
}

void JpegDecoder::SetUpFrame() {
    if (componentCount == 1) {
        // A lone component is never interleaved, so its sampling factors do not matter.
        kind = McuKind::Grey;
        components[0].h = components[0].v = 1;
        mcuWidth = mcuHeight = 8;
        blocksPerMcu = 1;
        bytesPerPixel = 1;
    } else if (componentCount == 3) {
        const Component& luma = components[0];
        if (components[1].h != 1 || components[1].v != 1 || components[2].h != 1 ||
            components[2].v != 1)
            Fail(kJpegBadSampling);
        if (luma.h == 1 && luma.v == 1)
            kind = McuKind::Colour1x1;
        else if (luma.h == 2 && luma.v == 1)
            kind = McuKind::Colour2x1;
        else if (luma.h == 1 && luma.v == 2)
            kind = McuKind::Colour1x2;
        else if (luma.h == 2 && luma.v == 2)
            kind = McuKind::Colour2x2;
        else
            Fail(kJpegBadSampling);
        mcuWidth = 8 * luma.h;
        mcuHeight = 8 * luma.v;
        // With 2x2 luma this is 4 + 2 = 6, the size of frameBlocks.
        blocksPerMcu = luma.h * luma.v + 2;
        bytesPerPixel = 4;
    } else {
        Fail(kJpegBadComponentCount);
    }
    // Chroma is fixed at 1x1, so the first component has the largest factors.
    maxH = components[0].h;
    maxV = components[0].v;
    int index = 0;
    // Follows the order of blocks in an interleaved MCU. For 2x2, luma takes indices 0 to 3, left
    // to right and then down, and the chroma blocks take 4 and 5.
    for (int c = 0; c < componentCount; ++c)
        for (int dy = 0; dy < components[c].v; ++dy)
            for (int dx = 0; dx < components[c].h; ++dx)
                frameBlocks[index] = ScanBlock{c, dx, dy, index}, ++index;

    // Rounded up so that a partial MCU at the edge counts: width 100 with 16-pixel MCUs gives 115
    // / 16 = 7.
    mcusPerRow = (width + mcuWidth - 1) / mcuWidth;
    mcusPerColumn = (height + mcuHeight - 1) / mcuHeight;
    int rowBlockCount = blocksPerMcu * mcusPerRow;
    if (rowBlockCount > kMaxBlocksPerMcuRow) Fail(kJpegBlockOverflow);
    // Rounding to 16 pixels leaves room for whole MCUs of either width: a colour line of 100
    // pixels gets 112 x 4 = 448 bytes.
    lineBytes = ((width + 15) & ~15) * bytesPerPixel;
    lines[0] = static_cast<uint8_t*>(TakeBlock(lineBytes));
    // The second line is needed because 1x2 and 2x2 conversion fills two lines at once.
    lines[1] = static_cast<uint8_t*>(TakeBlock(lineBytes));
    rowBlocks = static_cast<int16_t*>(TakeBlock(size_t(rowBlockCount) * 64 * sizeof(int16_t)));
    rowExtents = static_cast<uint8_t*>(TakeBlock(rowBlockCount));
    std::memset(rowExtents, 64, rowBlockCount);
    rowSamples = static_cast<uint8_t*>(TakeBlock(size_t(rowBlockCount) * 64));
    colour = static_cast<JpegColourTables*>(TakeBlock(sizeof(JpegColourTables)));
    BuildColourTables(colour);
    linesLeft = height;
    linesLeftInRow = 0;
}
