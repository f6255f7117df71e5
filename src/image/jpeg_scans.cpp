// Scans: set-up, Huffman decoding of sequential and progressive scans with restarts, and the
// row driver behind DecodeLine.
#include <cstring>

#include "image/jpeg_decoder.h"
#include "image/jpeg_internal.h"

namespace {

// All-zero prescaled table for a component whose table number points nowhere; its
// coefficients are all zero as well, since no scan could have decoded them.
const int16_t kNoQuantTable[64] = {};

}  // namespace

// Moves on to the next scan and returns false at the end-of-image marker. It leaves ready what the
// block decoders read: the MCU grid, the scanBlocks list, built Huffman tables, zeroed predictors
// and the restart counters.
bool JpegDecoder::SetUpScan() {
    int marker = ScanMarkers();
    if (marker == 0xD9) return false;
    if (marker != 0xDA) Fail(kJpegUnexpectedMarker);
    ReadScanHeader();

    scanBlockCount = 0;
    if (scanComponentCount == 1) {
        const Component& component = components[scanComponents[0]];
        // A lone component's scan codes just the blocks that its own samples reach, without
        // padding to whole MCUs. With width 17 and h = maxH = 2 that is 17 samples, so (17 + 7) /
        // 8 = 3 blocks, where two interleaved MCUs would carry 4.
        int componentWidth = (width * component.h + maxH - 1) / maxH;
        int componentHeight = (height * component.v + maxV - 1) / maxV;
        scanMcusPerRow = (componentWidth + 7) / 8;
        scanMcusPerColumn = (componentHeight + 7) / 8;
        // The search has no bound of its own: frameBlocks must hold at least one block of each
        // component a scan can name.
        int first = 0;
        while (frameBlocks[first].component != scanComponents[0]) ++first;
        scanBlocks[scanBlockCount++] = ScanBlock{scanComponents[0], 0, 0, first};
    } else {
        scanMcusPerRow = mcusPerRow;
        scanMcusPerColumn = mcusPerColumn;
        // The outer loop follows the scan's component order, since that is how the blocks follow
        // each other in the stream; mcuOffset still places each one by frame order.
        for (int i = 0; i < scanComponentCount; ++i)
            for (int b = 0; b < blocksPerMcu; ++b)
                if (frameBlocks[b].component == scanComponents[i])
                    scanBlocks[scanBlockCount++] = frameBlocks[b];
    }

    for (int i = 0; i < scanComponentCount; ++i) {
        const Component& component = components[scanComponents[i]];
        // Slots 0 to 3 hold DC tables and 4 to 7 AC tables. A progressive scan may need only one
        // kind, so each is demanded only when the spectral range uses it.
        if (ss == 0 && (component.dcTable > 3 || !huffman[component.dcTable]))
            Fail(kJpegHuffmanUndefined);
        if (se > 0 && (component.acTable > 3 || !huffman[4 + component.acTable]))
            Fail(kJpegHuffmanUndefined);
    }
    // Markers between scans may redefine tables, so the derived look-ups are rebuilt for each
    // scan.
    for (JpegHuffmanTable* table : huffman)
        if (table) BuildHuffmanTable(table);
    for (int i = 0; i < scanComponentCount; ++i) {
        int index = components[scanComponents[i]].quantIndex;
        if (index > 3 || !quantDefined[index]) Fail(kJpegQuantUndefined);
    }
    for (Component& component : components) component.predictor = 0;
    eobRun = 0;
    if (restartInterval) {
        restartsLeft = restartInterval;
        nextRestart = 0;
    }
    RestartBits();
    return true;
}

// Assigns canonical codes: those of one length are consecutive, and the next length starts at
// twice the next free code. With one 2-bit and two 3-bit codes this gives 00, then 010 and 011.
void JpegDecoder::BuildHuffmanTable(JpegHuffmanTable* table) {
    std::memset(table->lookup, 0, sizeof(table->lookup));
    std::memset(table->fastAc, 0, sizeof(table->fastAc));
    int code = 0;
    int symbol = 0;
    for (int length = 1; length <= 16; ++length) {
        int count = table->counts[length];
        // Added to a code of this length, this gives its index in symbols. In the example above
        // the first 3-bit code is 2 and its symbol index 1, so the offset is -1.
        table->valueOffset[length] = symbol - code;
        for (int i = 0; i < count; ++i, ++code, ++symbol) {
            int value = table->symbols[symbol];
            if (length <= 8) {
                int shift = 8 - length;
                uint16_t entry = static_cast<uint16_t>((length << 8) | value);
                // Each index that starts with the code gets the entry, so eight peeked bits find
                // it whatever follows. Code 010 fills 0x40 to 0x5F. A length is at least 1, so a
                // zero entry means no code this short.
                for (int fill = 0; fill < (1 << shift); ++fill)
                    table->lookup[(code << shift) | fill] = entry;
            }
            int run = value >> 4, size = value & 15;
            // When code and value bits fit in nine bits together, one entry holds both. Length 3,
            // run 1, size 2 and value 3 give 3 * 256 + 16 + 5 = 789. The low four bits are never
            // zero here, so zero means no shortcut; symbols of size 0 also stay zero and take the
            // slow path.
            if (size && length + size <= 9) {
                int shift = 9 - length;
                for (int fill = 0; fill < (1 << shift); ++fill) {
                    int raw = (fill >> (shift - size)) & ((1 << size) - 1);
                    table->fastAc[(code << shift) | fill] =
                        ExtendValue(raw, size) * 256 + run * 16 + length + size;
                }
            }
        }
        // With no codes of this length, -1 keeps every code above the limit.
        table->maxCode[length] = count ? code - 1 : -1;
        code <<= 1;
    }
    // This lies above any 16-bit code, so a search by rising length stops at 17 at the latest.
    table->maxCode[17] = 0x7FFFFFFF;
}

void JpegDecoder::ProcessRestart() {
    RestartBits();
    // Both loops share this budget, so at most 1536 bytes are read in the hunt for the marker.
    int budget = 1536;
    int byte;
    do {
        if (budget-- == 0) Fail(kJpegBadRestart);
        byte = ReadByte();
    } while (byte != 0xFF);
    // Any number of 0xFF fill bytes may precede the marker code; the first other byte is the code
    // itself.
    do {
        if (budget-- == 0) Fail(kJpegBadRestart);
        byte = ReadByte();
    } while (byte == 0xFF);
    // Restart markers count 0xD0 to 0xD7 and wrap. With nextRestart at 2 only 0xD2 is accepted, so
    // a lost or repeated interval is noticed.
    if (byte != 0xD0 + nextRestart) Fail(kJpegBadRestart);
    for (Component& component : components) component.predictor = 0;
    eobRun = 0;
    restartsLeft = restartInterval;
    nextRestart = (nextRestart + 1) & 7;
}

// --- sequential scans

template <bool kFast>
void JpegDecoder::DecodeSequentialRowAs() {
    // The bit state lives in a local copy during the row and goes back to the members at the end.
    JpegBits bits{bitBuffer, bitCount};
    for (int mcu = 0; mcu < mcusPerRow; ++mcu) {
        if (restartInterval) {
            // The marker is read only when another MCU follows, so none is expected after the
            // scan's last MCU.
            if (restartsLeft == 0) {
                ProcessRestart();
                // ProcessRestart works on the members; the local copy still holds bits from before
                // the marker and must be emptied too.
                bits = JpegBits{0, 0};
            }
            --restartsLeft;
        }
        int base = mcu * blocksPerMcu;
        for (int i = 0; i < scanBlockCount; ++i) {
            const ScanBlock& scanBlock = scanBlocks[i];
            int index = base + scanBlock.mcuOffset;
            int16_t* block = rowBlocks + size_t(index) * 64;
            Component& component = components[scanBlock.component];
            const JpegHuffmanTable* dcTable = huffman[component.dcTable];
            const JpegHuffmanTable* acTable = huffman[4 + component.acTable];
            const int16_t* q = quant[component.quantIndex];
            // Only a block that held AC values needs clearing; a whole-block clear is cheapest.
            if (rowExtents[index] > 1) std::memset(block, 0, 64 * sizeof(int16_t));

            // A code takes at most 16 bits and its value at most 15, so 32 bits cover both and one
            // check per coefficient is enough.
            if (bits.count < 32) bits = FillBits(bits);
            int size = NextSymbol(dcTable, bits);
            int difference = 0;
            if (size) {
                if (size > 15) Fail(kJpegCorruptData);
                difference = ExtendValue(TakeBits(bits, size), size);
            }
            component.predictor = static_cast<int16_t>(component.predictor + difference);
            // The fast transform is given the quantisation table itself, so its coefficients stay
            // unscaled; for the accurate one they are multiplied here.
            block[0] =
                static_cast<int16_t>(kFast ? component.predictor : component.predictor * q[0]);
            int k = 1;
            for (; k < 64; ++k) {
                if (bits.count < 32) bits = FillBits(bits);
                // The top nine bits of the 64-bit buffer are the index fastAc was built for.
                int fast = acTable->fastAc[bits.buffer >> 55];
                if (fast) {
                    // Code and value in one look-up.
                    k += (fast >> 4) & 15;
                    bits.buffer <<= fast & 15;
                    bits.count -= fast & 15;
                    if (k > 63) Fail(kJpegCorruptData);
                    int value = fast >> 8;
                    block[jpegZigzagToNatural[k]] =
                        static_cast<int16_t>(kFast ? value : value * q[k]);
                    continue;
                }
                int runSize = NextSymbol(acTable, bits);
                int run = runSize >> 4;
                size = runSize & 15;
                if (size) {
                    k += run;
                    if (k > 63) Fail(kJpegCorruptData);
                    int value = ExtendValue(TakeBits(bits, size), size);
                    block[jpegZigzagToNatural[k]] =
                        static_cast<int16_t>(kFast ? value : value * q[k]);
                } else {
                    // Size 0 with run 15 stands for sixteen zeros, and with any other run it ends
                    // the block. From k = 5, adding 15 and the loop's own step leads to 21.
                    if (run != 15) break;
                    k += 15;
                    if (k > 63) Fail(kJpegCorruptData);
                }
            }
            // This is 1 when the block ended straight after its DC value and 64 when it ran to the
            // end. The next row reads it at the same index to decide whether old AC values must be
            // cleared.
            rowExtents[index] = static_cast<uint8_t>(k);
        }
    }
    bitBuffer = bits.buffer;
    bitCount = bits.count;
}

void JpegDecoder::DecodeSequentialRow() {
    // This choice must match the transform ProduceMcuRow picks, or coefficients would be scaled
    // twice or not at all.
    if (useFastTransform)
        DecodeSequentialRowAs<true>();
    else
        DecodeSequentialRowAs<false>();
}

// --- progressive scans

inline int16_t JpegDecoder::NextDcPredictor(Component& component) {
    if (bitCount < 32) FillBits();
    int size = DecodeSymbol(huffman[component.dcTable]);
    int difference = 0;
    if (size) {
        if (size > 15) Fail(kJpegCorruptData);
        difference = ExtendValue(GetBits(size), size);
    }
    // DC values are coded as differences from the component's previous block, so one wrong
    // difference shifts all later blocks up to the next reset.
    component.predictor = static_cast<int16_t>(component.predictor + difference);
    return component.predictor;
}

// The predictor stays unshifted, and only the stored value moves up by al: -3 with al = 1 is
// stored as -6. The unsigned cast keeps the shift of a negative value well defined.
void JpegDecoder::DecodeDcFirst(int16_t* dc, Component& component) {
    *dc = static_cast<int16_t>(static_cast<uint32_t>(NextDcPredictor(component)) << al);
}

// Reads one plain bit per block, with no Huffman code. The bit is set in two's complement, so -6
// with al = 0 becomes -5.
void JpegDecoder::DecodeDcRefine(int16_t* dc) {
    if (GetBit()) *dc = static_cast<int16_t>(*dc | (1 << al));
}

inline void JpegDecoder::NextAcCode(const JpegHuffmanTable* table, int* run, int* size) {
    if (bitCount < 32) FillBits();
    const int runSize = DecodeSymbol(table);
    *run = runSize >> 4;
    *size = runSize & 15;
}

void JpegDecoder::DecodeAcFirst(int16_t* coefficients, const JpegHuffmanTable* table) {
    // An earlier block announced a run of blocks with nothing more in this band; this one belongs
    // to it and reads no bits.
    if (eobRun > 0) {
        --eobRun;
        return;
    }
    for (int k = ss; k <= se; ++k) {
        int run, size;
        NextAcCode(table, &run, &size);
        if (size) {
            k += run;
            if (k > 63) Fail(kJpegCorruptData);
            int value = ExtendValue(GetBits(size), size);
            coefficients[jpegZigzagToNatural[k]] =
                static_cast<int16_t>(static_cast<uint32_t>(value) << al);
        } else if (run == 15) {
            k += 15;
            if (k > 63) Fail(kJpegCorruptData);
        } else {
            // The run counts this block too, hence the -1. Run 3 with extra bits 5 means 8 + 5 =
            // 13 blocks, so 12 are still to come.
            eobRun = (1 << run) + GetBits(run) - 1;
            break;
        }
    }
}

// Adds one bit of precision to a band. Coefficients already non-zero take a correction bit as they
// are passed, and new ones appear as plus or minus 1 << al; runs count only coefficients that are
// still zero.
void JpegDecoder::DecodeAcRefine(int16_t* coefficients, const JpegHuffmanTable* table) {
    const int plus = 1 << al;
    const int minus = -plus;
    int k = ss;
    // Sharpens a coefficient that is already non-zero by one more bit of magnitude.
    auto refine = [&](int16_t& coefficient) {
        // GetBit must come first, because the correction bit is in the stream even when it changes
        // nothing. The step goes away from zero: with al = 0, 6 becomes 7 and -6 becomes -7.
        if (GetBit() && (coefficient & plus) == 0)
            coefficient = static_cast<int16_t>(coefficient + (coefficient >= 0 ? plus : minus));
    };
    if (eobRun == 0) {
        for (; k <= se; ++k) {
            int run, size;
            NextAcCode(table, &run, &size);
            int value = 0;
            if (size) {
                if (size != 1) Fail(kJpegCorruptData);
                // The sign bit precedes the correction bits of the coefficients passed, so it has
                // to be read before the skipping loop.
                value = GetBit() ? plus : minus;
            } else if (run != 15) {
                // There is no -1 here, unlike DecodeAcFirst: the rest of this block goes through
                // the loop below, which then counts it off.
                eobRun = (1 << run) + GetBits(run);
                break;
            }
            // Skip `run` zero coefficients, refining the non-zero ones passed on the way.
            while (k <= se) {
                int16_t& coefficient = coefficients[jpegZigzagToNatural[k]];
                if (coefficient != 0) {
                    refine(coefficient);
                } else {
                    // Stops on the zero that takes the new value. For a run of 15 without a value,
                    // the outer loop's step passes this sixteenth zero.
                    if (run == 0) break;
                    --run;
                }
                ++k;
            }
            if (value) {
                // When the band has too few zeros left, k ends at se + 1, which can be 64 and
                // outside the zigzag table.
                if (k > 63) Fail(kJpegCorruptData);
                coefficients[jpegZigzagToNatural[k]] = static_cast<int16_t>(value);
            }
        }
    }
    // Blocks inside an end-of-band run still carry correction bits for their non-zero
    // coefficients, so they cannot be skipped as in DecodeAcFirst.
    if (eobRun > 0) {
        for (; k <= se; ++k) {
            int16_t& coefficient = coefficients[jpegZigzagToNatural[k]];
            if (coefficient != 0) refine(coefficient);
        }
        --eobRun;
    }
}

size_t JpegDecoder::StoreBlockIndex(const Component& component, int mcuX, int mcuY, int dx,
                                    int dy) {
    // With h = v = 2 and 8 blocks per store row, MCU (3, 1) with dx 1 and dy 0 gives (2 + 0) * 8 +
    // 6 + 1 = 23.
    return size_t(mcuY * component.v + dy) * component.storeBlocksWide + mcuX * component.h + dx;
}

// A whole sequential block: the DC difference and every AC value, stored as read.
void JpegDecoder::DecodeSequentialBlock(int16_t* dc, int16_t* coefficients, Component& component) {
    *dc = NextDcPredictor(component);
    // A component that comes in a second scan keeps only what that scan says.
    std::memset(coefficients, 0, 64 * sizeof(int16_t));
    const JpegHuffmanTable* table = huffman[4 + component.acTable];
    for (int k = 1; k < 64; ++k) {
        int run, size;
        NextAcCode(table, &run, &size);
        if (size) {
            k += run;
            if (k > 63) Fail(kJpegCorruptData);
            // Stored without the quantisation factor; that is applied when ProduceMcuRow turns the
            // stores into samples.
            coefficients[jpegZigzagToNatural[k]] =
                static_cast<int16_t>(ExtendValue(GetBits(size), size));
        } else {
            if (run != 15) break;
            k += 15;
            if (k > 63) Fail(kJpegCorruptData);
        }
    }
}

void JpegDecoder::DecodeScanIntoStores() {
    if (progressive) {
        // A progressive scan carries either DC alone (ss and se both 0) or an AC band of a single
        // component.
        if (ss > se || se > 63 || (ss == 0 && se != 0) || (ss != 0 && scanComponentCount != 1))
            Fail(kJpegBadSpectralSelection);
        // A refinement scan adds exactly one bit, so ah = 2 must come with al = 1.
        if (ah != 0 && al != ah - 1) Fail(kJpegBadApproximation);
    }
    bool single = scanComponentCount == 1;
    for (int my = 0; my < scanMcusPerColumn; ++my) {
        for (int mx = 0; mx < scanMcusPerRow; ++mx) {
            if (restartInterval) {
                if (restartsLeft == 0) ProcessRestart();
                --restartsLeft;
            }
            for (int i = 0; i < scanBlockCount; ++i) {
                const ScanBlock& scanBlock = scanBlocks[i];
                Component& component = components[scanBlock.component];
                // A lone component's scan walks its blocks in raster order, one per MCU.
                int bx = single ? mx : mx * component.h + scanBlock.dx;
                int by = single ? my : my * component.v + scanBlock.dy;
                if (bx >= component.storeBlocksWide || by >= component.storeBlocksHigh)
                    Fail(kJpegBlockOverflow);
                size_t index = size_t(by) * component.storeBlocksWide + bx;
                // DC values have a store of their own, and ProduceMcuRow puts them into slot 0 of
                // the copied AC block.
                int16_t* dc = component.dcStore + index;
                int16_t* ac = component.acStore + index * 64;
                if (!progressive) {
                    DecodeSequentialBlock(dc, ac, component);
                } else if (ss == 0) {
                    if (ah == 0)
                        DecodeDcFirst(dc, component);
                    else
                        DecodeDcRefine(dc);
                } else {
                    const JpegHuffmanTable* table = huffman[4 + component.acTable];
                    if (ah == 0)
                        DecodeAcFirst(ac, table);
                    else
                        DecodeAcRefine(ac, table);
                }
            }
        }
    }
}

void JpegDecoder::DecodeIntoStores(bool firstScanReady) {
    for (int c = 0; c < componentCount; ++c) {
        Component& component = components[c];
        // Sizes count whole MCUs, so the padding blocks that interleaved scans code at the right
        // and bottom edges have a place.
        component.storeBlocksWide = mcusPerRow * component.h;
        component.storeBlocksHigh = mcusPerColumn * component.v;
        size_t blocks = size_t(component.storeBlocksWide) * component.storeBlocksHigh;
        component.dcStore = static_cast<int16_t*>(TakeBlock(blocks * sizeof(int16_t)));
        component.acStore = static_cast<int16_t*>(TakeBlock(blocks * 64 * sizeof(int16_t)));
    }
    // When the caller has already set up the first scan, the short circuit keeps SetUpScan from
    // running past it.
    for (bool scan = firstScanReady || SetUpScan(); scan; scan = SetUpScan()) {
        DecodeScanIntoStores();
        RestartBits();
    }
    // The last scan may have named only some components; the list goes back to the whole frame.
    scanComponentCount = componentCount;
    for (int c = 0; c < componentCount; ++c) scanComponents[c] = c;
}

// --- line production

void JpegDecoder::ProduceMcuRow() {
    if (!progressive && !buffered) {
        DecodeSequentialRow();
        // linesLeft still includes this row's lines, so this holds for the last row of MCUs.
        if (linesLeft <= mcuHeight) {
            // What follows the last row goes through the marker scanner's rules.
            RestartBits();
            ScanMarkers();
        }
    } else {
        for (int mcu = 0; mcu < mcusPerRow; ++mcu) {
            for (int b = 0; b < blocksPerMcu; ++b) {
                const ScanBlock& frameBlock = frameBlocks[b];
                const Component& component = components[frameBlock.component];
                size_t index =
                    StoreBlockIndex(component, mcu, mcuRowsDone, frameBlock.dx, frameBlock.dy);
                int16_t* block = rowBlocks + (size_t(mcu) * blocksPerMcu + b) * 64;
                std::memcpy(block, component.acStore + index * 64, 64 * sizeof(int16_t));
                block[0] = component.dcStore[index];
                if (!useFastTransform) {
                    const int16_t* q =
                        component.quantIndex <= 3 ? quant[component.quantIndex] : kNoQuantTable;
                    // Blocks are in natural order and the table in zigzag order, so the index is
                    // translated.
                    for (int n = 0; n < 64; ++n)
                        block[n] = static_cast<int16_t>(block[n] * q[jpegNaturalToZigzag[n]]);
                }
            }
        }
    }
    int rowBlockCount = blocksPerMcu * mcusPerRow;
    for (int i = 0; i < rowBlockCount; ++i) {
        const int16_t* block = rowBlocks + size_t(i) * 64;
        uint8_t* samples = rowSamples + size_t(i) * 64;
        if (useFastTransform) {
            // Blocks repeat the frame's MCU layout, so the remainder tells which component a block
            // belongs to.
            int quantIndex = components[frameBlocks[i % blocksPerMcu].component].quantIndex;
            FastInverseDct(block, quantIndex <= 3 ? quant[quantIndex] : kNoQuantTable, samples);
        } else {
            AccurateInverseDct(block, samples);
        }
    }
    linesLeftInRow = mcuHeight;
    ++mcuRowsDone;
}

// Returns 0 with a line, 1 when all lines are out, -1 before a successful start or after an error,
// and kJpegLineFailed when this line fails. The line points into the decoder's own buffer, which
// later calls overwrite.
int JpegDecoder::DecodeLine(uint8_t** lineOut, uint32_t* lengthOut) {
    if (errorCode || !begun) return -1;
    if (linesLeft == 0) return 1;
    try {
        if (linesLeftInRow == 0) ProduceMcuRow();
        int row = mcuHeight - linesLeftInRow;
        uint8_t* line = lines[0];
        if (kind == McuKind::Colour1x2 || kind == McuKind::Colour2x2) {
            // Two lines share each chroma row in these layouts, so an even row converts both and
            // the following odd row just hands out lines[1].
            if (row % 2 == 0)
                ConvertMcuRow(kind, *colour, rowSamples, row, mcusPerRow, lines[0], lines[1]);
            else
                line = lines[1];
        } else {
            ConvertMcuRow(kind, *colour, rowSamples, row, mcusPerRow, lines[0], nullptr);
        }
        --linesLeftInRow;
        --linesLeft;
        if (lineOut) *lineOut = line;
        if (lengthOut) *lengthOut = static_cast<uint32_t>(width * bytesPerPixel);
        return 0;
    } catch (const JpegFailure& failure) {
        HandleFailure(failure.code);
        return kJpegLineFailed;
    }
}
