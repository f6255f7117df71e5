// JPEG decoder: baseline, extended sequential and progressive Huffman-coded JPEG with 8-bit
// samples, greyscale or YCbCr, delivered one pixel line per call, top line first. Works on its
// own context, reads through a JpegSource and never touches OpenGL. Failures are sticky
// negative codes from -200 to -233.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// --- byte sources
// Where the decoder's bytes come from; the decoder borrows it, the caller owns it.
class JpegSource {
public:
    virtual ~JpegSource() = default;
    // Up to maxBytes bytes into buffer; the count, or -1 on failure; endFlag set at the end.
    virtual int32_t Read(uint8_t* buffer, int32_t maxBytes, bool& endFlag) = 0;
    virtual void NotifyStart() = 0;  // a decoder took the source
    virtual void NotifyStop() = 0;   // the decoder released its resources
};

// A file read through the standard library's buffered stream.
class JpegFileSource : public JpegSource {
public:
    JpegFileSource() = default;
    JpegFileSource(const JpegFileSource&) = delete;
    JpegFileSource& operator=(const JpegFileSource&) = delete;
    ~JpegFileSource() override;
    bool Open(const char* path);  // closes any file held, opens path "rb"; false if it failed
    int32_t Read(uint8_t* buffer, int32_t maxBytes, bool& endFlag) override;
    void NotifyStart() override {}
    void NotifyStop() override {}

private:
    std::FILE* file = nullptr;
    bool atEnd = false;
    bool failed = false;
};

// --- failure codes (errorCode), each raised where its comment says
enum JpegFailureCode : int {
    kJpegHuffmanCountsTooMany = -200,  // code counts add up to more than 255, or overfull
    kJpegHuffmanBadIndex = -201,       // class/number byte selects no table
    kJpegHuffmanShortSegment = -202,   // DHT length below 2 or too few bytes for a table
    kJpegQuantShortSegment = -203,     // DQT length below 2
    kJpegQuantBadIndex = -204,         // DQT table number above 3
    kJpegBadPrecision = -205,          // frame precision other than 8
    kJpegBadHeight = -206,             // height 0 or above 8192
    kJpegBadWidth = -207,              // width 0 or above 8192
    kJpegTooManyComponents = -208,     // frame with more than 4 components
    kJpegBadFrameLength = -209,        // frame length other than 8 + 3 x components
    kJpegBadSegmentLength = -210,      // skipped segment shorter than 2
    kJpegBadRestartLength = -211,      // DRI length other than 4
    kJpegBadScanHeader = -212,         // SOS length or count wrong, component named twice
    kJpegUnknownScanComponent = -213,  // SOS names a component not in the frame
    kJpegArithmetic = -215,            // DAC marker or SOF9 frame
    kJpegUnexpectedMarker = -216,      // TEM, JPG, RSTn or a marker where a scan belongs
    kJpegNoStartOfImage = -217,        // no SOI within the first 512 bytes
    kJpegUnsupportedFrame = -218,      // frame marker other than SOF0/1/2/9
    kJpegQuantSegmentEnds = -219,      // DQT ends inside a table
    kJpegRegistryFull = -221,          // all 100 block slots in use
    kJpegQuantUndefined = -222,        // scan component's quantisation table undefined
    kJpegHuffmanUndefined = -223,      // a Huffman table the scan needs is undefined
    kJpegBadComponentCount = -225,     // component count not 1 or 3
    kJpegBadSampling = -226,           // sampling factors outside the supported set
    kJpegCorruptData = -227,           // coefficient index past 63, bad refinement size
    kJpegBadRestart = -228,            // restart marker missing or out of order
    kJpegBlockOverflow = -229,         // MCU row too large, block outside its store
    kJpegBadSpectralSelection = -230,  // progressive Ss/Se/component count invalid
    kJpegBadApproximation = -231,      // refinement scan with Al other than Ah - 1
    kJpegSourceFailed = -232,          // the source's Read returned -1
    kJpegOutOfMemory = -233,           // the heap refused a block
};
// DecodeLine's answer when the failure happened during that call.
constexpr int kJpegLineFailed = -227;
// Why `code` was raised, in a few words for the user ("corrupt data in the entropy-coded
// segment"); "unknown failure" for a number that is no failure code.
const char* JpegFailureReason(int code);

// --- pixel stages (block reconstruction), pure functions of their inputs
enum class McuKind { Grey, Colour1x1, Colour2x1, Colour1x2, Colour2x2 };

extern const uint8_t jpegZigzagToNatural[64];
extern const uint8_t jpegNaturalToZigzag[64];
// round(16384 x s(row) x s(col)), s(0) = 1, s(k) = sqrt(2) cos(k pi / 16), natural order.
extern const int16_t aanScaleTable[64];

// Stores quantiser value received at zigzag index k into the fast transform's natural table.
void PrescaleQuantValue(int16_t prescaled[64], int zigzagIndex, int value);
// 16-bit AAN transform of quantised coefficients with a prescaled table (SIMD when available).
void FastInverseDct(const int16_t coefficients[64], const int16_t prescaled[64],
                    uint8_t samples[64]);
// The same transform lane by lane in plain C++; gives the same bytes as FastInverseDct.
void FastInverseDctPortable(const int16_t coefficients[64], const int16_t prescaled[64],
                            uint8_t samples[64]);
// 32-bit integer LLM transform of dequantised coefficients.
void AccurateInverseDct(const int16_t coefficients[64], uint8_t samples[64]);

struct JpegColourTables {
    int32_t crToRed[256];
    int32_t cbToBlue[256];
    int32_t crToGreen[256];  // 16.16, not shifted
    int32_t cbToGreen[256];  // 16.16 with the rounding half, not shifted
};
void BuildColourTables(JpegColourTables* tables);
// One pixel (red, green, blue) from Y, Cb, Cr through the tables.
void ConvertPixel(const JpegColourTables& tables, int y, int cb, int cr, uint8_t rgb[3]);
// Line(s) for MCU row index `row` from the MCU row's sample blocks; 1x2 and 2x2 fill line0
// and line1 from an even row, the other kinds fill line0 only.
void ConvertMcuRow(McuKind kind, const JpegColourTables& tables, const uint8_t* samples, int row,
                   int mcusPerRow, uint8_t* line0, uint8_t* line1);

// --- the decoder
struct JpegHuffmanTable;
struct JpegBits;

class JpegDecoder {
public:
    // Reads up to and including the frame header; check ErrorCode() afterwards.
    JpegDecoder(JpegSource* source, bool useFastTransform);
    ~JpegDecoder();
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;

    int ErrorCode() const { return errorCode; }  // 0 or the first failure, never changes after
    int Width() const { return width; }
    int Height() const { return height; }
    int ComponentCount() const { return componentCount; }  // 1 grey, 3 colour once begun
    int BytesPerPixel() const { return bytesPerPixel; }    // 1 grey, 4 colour (R, G, B, 0)
    // True once the decoder read past the end of the data: the lines from there on are what the
    // filler markers decoded to, so the picture is complete in size but not in content.
    bool DataEndedEarly() const { return ranPastEnd; }

    // Frame set-up, then the first scan (sequential) or every scan (progressive). 0 or -1.
    int Begin();
    // 0: next line in *lineOut (valid until the next call); 1: all delivered; -1: failed or not
    // begun before; kJpegLineFailed: this call failed (ErrorCode() tells why).
    int DecodeLine(uint8_t** lineOut, uint32_t* lengthOut);

private:
    struct Component {
        int id = 0;
        int h = 1, v = 1;  // sampling factors as the MCU kind uses them
        int quantIndex = 0;
        int dcTable = 0, acTable = 0;
        int predictor = 0;
        int16_t* dcStore = nullptr;  // progressive and buffered sequential only
        int16_t* acStore = nullptr;  // progressive and buffered sequential only, 64 per block
        int storeBlocksWide = 0, storeBlocksHigh = 0;
    };
    struct ScanBlock {  // one block of the scan's MCU
        int component;
        int dx, dy;     // block offset inside the component's part of the MCU
        int mcuOffset;  // index inside the frame's MCU (sequential block buffer)
    };

    // failure and memory
    [[noreturn]] void Fail(int code);
    void HandleFailure(int code);
    void* TakeBlock(size_t size);
    void ReleaseBlocks();

    // input layer
    void RefillInput();
    int ReadByte();
    int ReadWord();
    int EntropyByte();
    JpegBits FillBits(JpegBits bits);
    JpegBits FillBitsSlow(JpegBits bits);
    void FillBits();
    void RestartBits() { bitBuffer = 0, bitCount = 0; }
    int GetBits(int count);
    int GetBit();

    // markers and headers
    void FindStartOfImage();
    int ScanMarkers();
    void ReadHuffmanTables();
    void ReadQuantTables();
    void ReadRestartInterval();
    void SkipSegment();
    void ReadFrameHeader(int marker);
    void ReadScanHeader();
    void SetUpFrame();

    // scans
    bool SetUpScan();
    void BuildHuffmanTable(JpegHuffmanTable* table);
    int DecodeSymbol(const JpegHuffmanTable* table);
    void ProcessRestart();
    void DecodeSequentialRow();
    template <bool kFast>
    void DecodeSequentialRowAs();
    // Where block (dx, dy) of the component's part of MCU (mcuX, mcuY) sits in its stores.
    static size_t StoreBlockIndex(const Component& component, int mcuX, int mcuY, int dx, int dy);
    void DecodeIntoStores(bool firstScanReady);
    void DecodeScanIntoStores();
    // Reads one AC code: the run of zeros before the next value and that value's size (0: none).
    void NextAcCode(const JpegHuffmanTable* table, int* run, int* size);
    // Reads a DC difference and adds it to the component's predictor; returns the new predictor.
    int16_t NextDcPredictor(Component& component);
    void DecodeSequentialBlock(int16_t* dc, int16_t* coefficients, Component& component);
    void DecodeDcFirst(int16_t* dc, Component& component);
    void DecodeDcRefine(int16_t* dc);
    void DecodeAcFirst(int16_t* coefficients, const JpegHuffmanTable* table);
    void DecodeAcRefine(int16_t* coefficients, const JpegHuffmanTable* table);
    void ProduceMcuRow();

    JpegSource* source = nullptr;
    bool useFastTransform;
    int errorCode = 0;
    int width = 0, height = 0;
    int componentCount = 0;
    int bytesPerPixel = 0;
    bool progressive = false;
    // A sequential frame whose first scan lacks some components: every scan is decoded into the
    // coefficient stores first, as for a progressive frame, and the lines come from the stores.
    bool buffered = false;
    bool begun = false;

    // block registry
    static constexpr int kRegistrySlots = 100;
    void* registry[kRegistrySlots] = {};

    // input
    static constexpr int kInputSize = 4096;
    uint8_t* input = nullptr;
    int inputPos = 0, inputEnd = 0;
    bool sourceEnded = false;
    bool fillWithEnd = false;  // alternates the 0xFF 0xD9 supplied past the end of the data
    bool ranPastEnd = false;   // some read was answered with filler instead of data
    uint64_t bitBuffer = 0;    // next bit in bit 63
    int bitCount = 0;

    // tables
    int16_t quant[4][64] = {};
    bool quantDefined[4] = {};
    JpegHuffmanTable* huffman[8] = {};  // 0-3 DC, 4-7 AC
    JpegColourTables* colour = nullptr;

    // frame and scan
    Component components[4];
    int scanComponents[4] = {};
    int scanComponentCount = 0;
    int ss = 0, se = 63, ah = 0, al = 0;
    int restartInterval = 0, restartsLeft = 0, nextRestart = 0;
    int eobRun = 0;
    McuKind kind = McuKind::Grey;
    int mcuWidth = 8, mcuHeight = 8, blocksPerMcu = 1;
    int mcusPerRow = 0, mcusPerColumn = 0;
    int maxH = 1, maxV = 1;
    ScanBlock scanBlocks[10];
    int scanBlockCount = 0;
    int scanMcusPerRow = 0, scanMcusPerColumn = 0;
    ScanBlock frameBlocks[6] = {};  // the frame's MCU layout, used for output

    // MCU row
    int16_t* rowBlocks = nullptr;
    uint8_t* rowExtents = nullptr;
    uint8_t* rowSamples = nullptr;
    uint8_t* lines[2] = {};
    int lineBytes = 0;
    int linesLeft = 0, linesLeftInRow = 0;
    int mcuRowsDone = 0;
};
