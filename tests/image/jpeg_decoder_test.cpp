// The decoder on hand-made and libjpeg-made streams: failure codes at each point of detection,
// call order, restarts, streams that end early and the source protocol.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "jpeg_test_support.h"

namespace {

using jpegtest::Bytes;
using jpegtest::Decoded;
using jpegtest::DecodeOurs;
using jpegtest::StreamWriter;

// Grey tables whose codes are all '0': DC size 0 and AC end-of-block, so zero bytes of entropy
// data decode to flat mid-grey blocks, two bits per block.
StreamWriter& GreyTables(StreamWriter& w) {
    // Hands back the same writer so that a frame and a scan can be chained on. Only table number 0
    // of each kind is defined, which the cases about undefined tables depend on.
    return w.Dqt(0, 4).Dht(0, 0, {1}, {0x00}).Dht(1, 0, {1}, {0x00});
}

Bytes ZeroData(int blocks) {
    // Four blocks fit in a byte; the extra 2 covers the remainder and leaves at least one spare
    // byte, so 1 block gets 2 bytes and 24 blocks get 8. Zero bytes contain no 0xFF and so need no
    // stuffing.
    return Bytes(size_t(blocks) / 4 + 2, 0);
}

// A complete sequential grey image; `before` adds segments between SOI and the frame.
Bytes GreyImage(int width, int height, const std::function<void(StreamWriter&)>& before = {}) {
    StreamWriter w;
    w.Soi();
    // Runs before the shared tables are written, so a segment added here is met first, and a table
    // 0 it defines is replaced by the later one.
    if (before) before(w);
    GreyTables(w).Sof(0xC0, width, height, {{1, 0x11, 0}}).Sos({{1, 0x00}});
    // Partial blocks count as whole ones: 8192 x 8 gives 1024 blocks. A zero dimension gives no
    // blocks but still two bytes of data.
    Bytes data = ZeroData(((width + 7) / 8) * ((height + 7) / 8));
    w.bytes.insert(w.bytes.end(), data.begin(), data.end());
    return w.Eoi().bytes;
}

// A colour frame of 16 x 16 with the given sampling bytes, its tables and one interleaved scan.
Bytes ColourImage(int lumaSampling, int chromaSampling = 0x11) {
    StreamWriter w;
    w.Soi();
    GreyTables(w)
        .Sof(0xC0, 16, 16, {{1, lumaSampling, 0}, {2, chromaSampling, 0}, {3, 0x11, 0}})
        .Sos({{1, 0x00}, {2, 0x00}, {3, 0x00}});
    // 24 blocks are enough for every sampling used here: 4:4:4 needs 4 MCUs of 3 blocks, 4:2:2
    // needs 2 of 4, and 4:2:0 needs 1 of 6.
    Bytes data = ZeroData(24);
    w.bytes.insert(w.bytes.end(), data.begin(), data.end());
    return w.Eoi().bytes;
}

// Writes the tables, then whatever the callback adds, then EOI. A callback that stops after the
// frame header therefore puts EOI where the scan belongs, and entropy data has to come from the
// callback itself.
Bytes WithFrame(const std::function<void(StreamWriter&)>& frame) {
    StreamWriter w;
    w.Soi();
    GreyTables(w);
    frame(w);
    return w.Eoi().bytes;
}

Bytes Prefixed(size_t junk, const Bytes& jpeg) {
    Bytes bytes(junk, 0x00);
    bytes.insert(bytes.end(), jpeg.begin(), jpeg.end());
    return bytes;
}

// A progressive grey 16 x 16 frame with one scan header and a little entropy data.
Bytes ProgressiveScan(std::vector<std::vector<int>> components, int ss, int se, int approx,
                      int componentCount = 1) {
    // The scan header is written as given, without checks, so that invalid parameters reach the
    // decoder. Any componentCount other than 1 produces a three-component frame.
    StreamWriter w;
    w.Soi();
    GreyTables(w);
    if (componentCount == 1)
        w.Sof(0xC2, 16, 16, {{1, 0x11, 0}});
    else
        w.Sof(0xC2, 16, 16, {{1, 0x11, 0}, {2, 0x11, 0}, {3, 0x11, 0}});
    w.Sos(components, ss, se, approx);
    Bytes data = ZeroData(16);
    w.bytes.insert(w.bytes.end(), data.begin(), data.end());
    return w.Eoi().bytes;
}

// Listed in the order a decoder goes through them; the checking loop relies on each stage being
// reached only if the earlier ones succeeded.
enum class Stage { Construct, Begin, Line, Success };

struct FailureCase {
    const char* name;
    // A function rather than finished bytes, so each stream is built in its own turn, under the
    // trace that carries the case name.
    std::function<Bytes()> stream;
    Stage stage;  // where the failure shows, or Success
    int code;
};

TEST(JpegDecoder, FailureCodesAtTheirPointOfDetection) {
    const Bytes baseline = jpegtest::Encode(jpegtest::MakeTestImage(24, 16, 3), {});
    // Limits are tested from both sides: 511 bytes of junk pass and 512 fail, and a width or
    // height of 8192 passes where 8193 fails.
    const FailureCase cases[] = {
        {"511 bytes before SOI", [&] { return Prefixed(511, baseline); }, Stage::Success, 0},
        {"512 bytes before SOI", [&] { return Prefixed(512, baseline); }, Stage::Construct,
         kJpegNoStartOfImage},
        {"SOI after junk not followed by a marker",
         [] {
             return StreamWriter().Raw({1, 2, 0xFF, 0xD8, 0x00, 0xFF, 0xD9}).bytes;
         },
         Stage::Construct, kJpegNoStartOfImage},
        {"empty stream", [] { return Bytes(); }, Stage::Construct, kJpegNoStartOfImage},
        {"COM and APP1 before the frame",
         [] {
             return GreyImage(8, 8, [](StreamWriter& w) {
                 // A segment length counts its own two bytes, so 5 leaves three bytes of payload.
                 // The 0xFF among them must be skipped by length and not taken for a marker.
                 w.Raw({0xFF, 0xFE}).Word(5).Raw({'a', 0xFF, 'c'});
                 // Length 2 is the smallest valid one and means an empty payload.
                 w.Raw({0xFF, 0xE1}).Word(2);
             });
         },
         Stage::Success, 0},
        {"extended sequential SOF1",
         [] {
             return WithFrame([](StreamWriter& w) {
                 w.Sof(0xC1, 8, 8, {{1, 0x11, 0}}).Sos({{1, 0}}).Raw({0, 0});
             });
         },
         Stage::Success, 0},
        {"12-bit precision",
         [] { return WithFrame([](StreamWriter& w) {
                  w.Sof(0xC0, 8, 8, {{1, 0x11, 0}}, 12);
              }); },
         Stage::Construct, kJpegBadPrecision},
        {"arithmetic SOF9",
         [] { return WithFrame([](StreamWriter& w) {
                  w.Sof(0xC9, 8, 8, {{1, 0x11, 0}});
              }); },
         Stage::Construct, kJpegArithmetic},
        {"DAC before a lossless frame",
         [] {
             return WithFrame([](StreamWriter& w) {
                 // The lossless frame alone would give kJpegUnsupportedFrame; the arithmetic code
                 // shows that the DAC segment is rejected before the frame is reached.
                 w.Raw({0xFF, 0xCC}).Word(6).Raw({0, 0, 0, 0});
                 w.Sof(0xC3, 8, 8, {{1, 0x11, 0}});
             });
         },
         Stage::Construct, kJpegArithmetic},
        {"lossless SOF3",
         [] { return WithFrame([](StreamWriter& w) {
                  w.Sof(0xC3, 8, 8, {{1, 0x11, 0}});
              }); },
         Stage::Construct, kJpegUnsupportedFrame},
        {"hierarchical SOF5",
         [] { return WithFrame([](StreamWriter& w) {
                  w.Sof(0xC5, 8, 8, {{1, 0x11, 0}});
              }); },
         Stage::Construct, kJpegUnsupportedFrame},
        {"arithmetic lossless SOF11",
         [] { return WithFrame([](StreamWriter& w) {
                  // SOF11 is arithmetic too, but the unsupported frame type decides the code,
                  // unlike SOF9 above.
                  w.Sof(0xCB, 8, 8, {{1, 0x11, 0}});
              }); },
         Stage::Construct, kJpegUnsupportedFrame},
        {"arithmetic hierarchical SOF15",
         [] { return WithFrame([](StreamWriter& w) {
                  w.Sof(0xCF, 8, 8, {{1, 0x11, 0}});
              }); },
         Stage::Construct, kJpegUnsupportedFrame},
        {"EOI where the frame belongs", [] { return StreamWriter().Soi().Eoi().bytes; },
         Stage::Construct, kJpegUnsupportedFrame},
        {"five components",
         [] {
             return WithFrame([](StreamWriter& w) {
                 w.Sof(0xC0, 8, 8,
                       {{1, 0x11, 0}, {2, 0x11, 0}, {3, 0x11, 0}, {4, 0x11, 0}, {5, 0x11, 0}});
             });
         },
         Stage::Construct, kJpegTooManyComponents},
        {"frame length off by one",
         [] {
             // A frame header takes 8 + 3 x components bytes, 11 for one component. Here the
             // length says 12 and ten payload bytes do follow, so the segment agrees with itself
             // and disagrees only with its component count.
             return StreamWriter()
                 .Soi()
                 .Raw({0xFF, 0xC0})
                 .Word(12)
                 .Raw({8, 0, 8, 0, 8, 1, 1, 0x11, 0, 0})
                 .bytes;
         },
         Stage::Construct, kJpegBadFrameLength},
        {"height 0", [] { return GreyImage(8, 0); }, Stage::Construct, kJpegBadHeight},
        {"height 8193", [] { return GreyImage(8, 8193); }, Stage::Construct, kJpegBadHeight},
        {"width 0", [] { return GreyImage(0, 8); }, Stage::Construct, kJpegBadWidth},
        {"width 8193", [] { return GreyImage(8193, 8); }, Stage::Construct, kJpegBadWidth},
        {"width 8192", [] { return GreyImage(8192, 8); }, Stage::Success, 0},
        {"height 8192", [] { return GreyImage(8, 8192); }, Stage::Success, 0},
        {"CMYK",
         [] {
             return WithFrame([](StreamWriter& w) {
                 // Four components get through the constructor, which already turns five away; the
                 // count is refused only when Begin has to set up the decoding.
                 w.Sof(0xC0, 8, 8, {{1, 0x11, 0}, {2, 0x11, 0}, {3, 0x11, 0}, {4, 0x11, 0}});
             });
         },
         Stage::Begin, kJpegBadComponentCount},
        {"two components",
         [] {
             return WithFrame([](StreamWriter& w) {
                 w.Sof(0xC0, 8, 8, {{1, 0x11, 0}, {2, 0x11, 0}});
             });
         },
         Stage::Begin, kJpegBadComponentCount},
        {"2x2 chroma", [] { return ColourImage(0x22, 0x22); }, Stage::Begin, kJpegBadSampling},
        {"3x1 luma", [] { return ColourImage(0x31); }, Stage::Begin, kJpegBadSampling},
        {"4:4:4", [] { return ColourImage(0x11); }, Stage::Success, 0},
        {"4:2:2", [] { return ColourImage(0x21); }, Stage::Success, 0},
        {"4:4:0", [] { return ColourImage(0x12); }, Stage::Success, 0},
        {"4:2:0", [] { return ColourImage(0x22); }, Stage::Success, 0},
        {"DHT length 1",
         [] { return GreyImage(8, 8, [](StreamWriter& w) {
                  // The length field takes two bytes itself, so 1 cannot be valid for any segment.
                  w.Raw({0xFF, 0xC4}).Word(1);
              }); },
         Stage::Construct, kJpegHuffmanShortSegment},
        {"DHT shorter than its table",
         [] {
             return GreyImage(8, 8, [](StreamWriter& w) {
                 // The counts promise two codes of length 2, but the length of 20 has room for the
                 // table byte, 16 counts and one symbol.
                 w.Raw({0xFF, 0xC4}).Word(2 + 17 + 1).Raw({0x00, 0, 2});
                 w.Raw({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 6});
             });
         },
         Stage::Construct, kJpegHuffmanShortSegment},
        {"DHT counts above 255",
         [] {
             return GreyImage(8, 8, [](StreamWriter& w) {
                 w.Raw({0xFF, 0xC4}).Word(400).Raw({0x00});
                 // Sixteen counts of 16 add up to 256, one more than the limit.
                 for (int i = 0; i < 16; ++i) w.Raw({16});
             });
         },
         Stage::Construct, kJpegHuffmanCountsTooMany},
        {"DHT counts that overfill a length",
         [] { return GreyImage(8, 8, [](StreamWriter& w) {
                  // One bit can tell only two codes apart, so three codes of length 1 cannot
                  // exist. The failure shares its code with a total above 255.
                  w.Dht(0, 0, {3}, {1, 2, 3});
              }); },
         Stage::Construct, kJpegHuffmanCountsTooMany},
        {"DHT table number 4",
         [] { return GreyImage(8, 8, [](StreamWriter& w) { w.Dht(1, 4, {1}, {0}); }); },
         Stage::Construct, kJpegHuffmanBadIndex},
        {"DHT class bits 5-7 ignored",
         [] { return GreyImage(8, 8, [](StreamWriter& w) { w.Dht(0xF, 3, {1}, {0}); }); },
         Stage::Success, 0},
        {"DQT length 1",
         [] { return GreyImage(8, 8, [](StreamWriter& w) {
                  w.Raw({0xFF, 0xDB}).Word(1);
              }); },
         Stage::Construct, kJpegQuantShortSegment},
        {"DQT table number 4", [] { return GreyImage(8, 8, [](StreamWriter& w) { w.Dqt(4, 1); }); },
         Stage::Construct, kJpegQuantBadIndex},
        {"DQT ends inside its table",
         [] {
             return GreyImage(8, 8, [](StreamWriter& w) {
                 // The high nibble of 0x10 selects 16-bit entries, so the table needs 128 bytes,
                 // while the length leaves only 64.
                 w.Raw({0xFF, 0xDB}).Word(2 + 1 + 64).Raw({0x10});
                 for (int i = 0; i < 64; ++i) w.Raw({0});
             });
         },
         Stage::Construct, kJpegQuantSegmentEnds},
        {"DRI length 5",
         [] {
             return GreyImage(8, 8, [](StreamWriter& w) {
                 // A restart interval is a two-byte value, so the segment length must be exactly
                 // 4.
                 w.Raw({0xFF, 0xDD}).Word(5).Raw({0, 1, 0});
             });
         },
         Stage::Construct, kJpegBadRestartLength},
        {"APP1 length 1",
         [] { return GreyImage(8, 8, [](StreamWriter& w) {
                  w.Raw({0xFF, 0xE1}).Word(1);
              }); },
         Stage::Construct, kJpegBadSegmentLength},
        {"RST0 before the frame",
         [] { return GreyImage(8, 8, [](StreamWriter& w) {
                  w.Raw({0xFF, 0xD0});
              }); },
         Stage::Construct, kJpegUnexpectedMarker},
        {"TEM before the frame",
         [] { return GreyImage(8, 8, [](StreamWriter& w) {
                  w.Raw({0xFF, 0x01});
              }); },
         Stage::Construct, kJpegUnexpectedMarker},
        {"JPG marker before the frame",
         [] { return GreyImage(8, 8, [](StreamWriter& w) {
                  w.Raw({0xFF, 0xC8});
              }); },
         Stage::Construct, kJpegUnexpectedMarker},
        {"EOI before the first scan",
         [] { return WithFrame([](StreamWriter& w) {
                  // In a sequential frame a missing scan is a failure; a progressive frame with no
                  // scan at all is accepted, as ProgressiveWithoutScansIsMidGrey shows.
                  w.Sof(0xC0, 8, 8, {{1, 0x11, 0}});
              }); },
         Stage::Begin, kJpegUnexpectedMarker},
        {"SOF where the scan belongs",
         [] {
             return WithFrame([](StreamWriter& w) {
                 w.Sof(0xC0, 8, 8, {{1, 0x11, 0}}).Sof(0xC0, 8, 8, {{1, 0x11, 0}});
             });
         },
         Stage::Begin, kJpegUnexpectedMarker},
        {"scan length wrong",
         [] {
             return WithFrame([](StreamWriter& w) {
                 w.Sof(0xC0, 8, 8, {{1, 0x11, 0}});
                 // A scan header takes 6 + 2 x components bytes, so one component needs 8, not 9.
                 w.Raw({0xFF, 0xDA}).Word(9).Raw({1, 1, 0, 0, 63, 0});
             });
         },
         Stage::Begin, kJpegBadScanHeader},
        {"scan with no component",
         [] {
             return WithFrame([](StreamWriter& w) {
                 w.Sof(0xC0, 8, 8, {{1, 0x11, 0}});
                 // Here the length, 6 + 2 x 0, does match the count, so it is the count of zero
                 // itself that is refused.
                 w.Raw({0xFF, 0xDA}).Word(6).Raw({0, 0, 63, 0});
             });
         },
         Stage::Begin, kJpegBadScanHeader},
        {"scan naming a component twice",
         [] {
             return WithFrame([](StreamWriter& w) {
                 w.Sof(0xC0, 16, 16, {{1, 0x11, 0}, {2, 0x11, 0}, {3, 0x11, 0}});
                 w.Sos({{1, 0}, {1, 0}, {2, 0}});
             });
         },
         Stage::Begin, kJpegBadScanHeader},
        {"sequential colour frame whose only scan lacks chroma",
         [] {
             return WithFrame([](StreamWriter& w) {
                 w.Sof(0xC0, 16, 16, {{1, 0x11, 0}, {2, 0x11, 0}, {3, 0x11, 0}});
                 // EOI follows the scan header directly, so there is no luma data and no chroma
                 // scan either; the picture is still expected to come out in full.
                 w.Sos({{1, 0}});
             });
         },
         Stage::Success, 0},
        {"sequential scan of one component out of place in the stores",
         [] {
             return WithFrame([](StreamWriter& w) {
                 w.Sof(0xC0, 16, 16, {{1, 0x11, 0}, {2, 0x11, 0}, {3, 0x11, 0}});
                 // Same frame and scan as the case above, but a second frame marker follows. The
                 // failure shows in Begin, so with a scan that lacks components Begin reads on
                 // past it before any line is delivered.
                 w.Sos({{1, 0}}).Raw({0xFF, 0xC0});
             });
         },
         Stage::Begin, kJpegUnexpectedMarker},
        {"scan component not in the frame",
         [] {
             return WithFrame([](StreamWriter& w) {
                 w.Sof(0xC0, 8, 8, {{1, 0x11, 0}}).Sos({{2, 0x00}});
             });
         },
         Stage::Begin, kJpegUnknownScanComponent},
        {"undefined DC table",
         [] {
             return WithFrame([](StreamWriter& w) {
                 // The high nibble selects the DC table and the low one the AC table: 0x10 asks
                 // for DC table 1, which GreyTables leaves undefined.
                 w.Sof(0xC0, 8, 8, {{1, 0x11, 0}}).Sos({{1, 0x10}});
             });
         },
         Stage::Begin, kJpegHuffmanUndefined},
        {"AC table selector above 3",
         [] {
             return WithFrame([](StreamWriter& w) {
                 w.Sof(0xC0, 8, 8, {{1, 0x11, 0}}).Sos({{1, 0x05}});
             });
         },
         Stage::Begin, kJpegHuffmanUndefined},
        {"undefined quantisation table",
         [] {
             return WithFrame([](StreamWriter& w) {
                 // The table number in the frame header is not refused by the constructor; the
                 // missing table is noticed in Begin. The number 200 below takes the same course
                 // and gives the same code.
                 w.Sof(0xC0, 8, 8, {{1, 0x11, 2}}).Sos({{1, 0x00}});
             });
         },
         Stage::Begin, kJpegQuantUndefined},
        {"quantisation table number above 3",
         [] {
             return WithFrame([](StreamWriter& w) {
                 w.Sof(0xC0, 8, 8, {{1, 0x11, 200}}).Sos({{1, 0x00}});
             });
         },
         Stage::Begin, kJpegQuantUndefined},
        {"run of zeros past coefficient 63",
         [] {
             // AC code '0' is run 15 size 1: 1 + 16 + 16 + 16 + 16 passes 63.
             StreamWriter w;
             w.Soi().Dqt(0, 1).Dht(0, 0, {1}, {0}).Dht(1, 0, {1}, {0xF1});
             // The DC code takes one bit and each AC coefficient two, so the fourth coefficient
             // ends at bit 9 and the 32 bits given do not run out before the overrun.
             w.Sof(0xC0, 8, 8, {{1, 0x11, 0}}).Sos({{1, 0}}).Raw({0, 0, 0, 0});
             return w.Eoi().bytes;
         },
         Stage::Line, kJpegCorruptData},
        {"restart marker after the last row",
         [] {
             StreamWriter w;
             w.Soi();
             // One zero byte covers the only block. The RST0 after it belongs to no restart
             // interval, as none was defined, and it makes the line call fail although the block
             // itself is sound.
             GreyTables(w).Sof(0xC0, 8, 8, {{1, 0x11, 0}}).Sos({{1, 0}}).Raw({0, 0xFF, 0xD0});
             return w.Eoi().bytes;
         },
         Stage::Line, kJpegUnexpectedMarker},
        {"progressive DC scan reaching into AC",
         [] {
             return ProgressiveScan({{1, 0}}, 0, 5, 0);
         },
         Stage::Begin, kJpegBadSpectralSelection},
        {"progressive Ss above Se",
         [] {
             return ProgressiveScan({{1, 0}}, 6, 5, 0);
         },
         Stage::Begin, kJpegBadSpectralSelection},
        {"progressive Se above 63",
         [] {
             return ProgressiveScan({{1, 0}}, 1, 64, 0);
         },
         Stage::Begin, kJpegBadSpectralSelection},
        {"progressive AC scan of two components",
         [] {
             // An AC scan may hold one component only. The frame gets three, so that both
             // components named here exist and the scan is not refused for an unknown one.
             return ProgressiveScan({{1, 0}, {2, 0}}, 1, 5, 0, 3);
         },
         Stage::Begin, kJpegBadSpectralSelection},
        {"progressive refinement with Al not Ah - 1",
         [] {
             // 0x20 means Ah 2 and Al 0, but a refinement adds one bit at a time, so Al would have
             // to be 1.
             return ProgressiveScan({{1, 0}}, 0, 0, 0x20);
         },
         Stage::Begin, kJpegBadApproximation},
        {"progressive DC refinement",
         [] {
             // Ah 1 and Al 0 is a valid refinement step; that no first DC scan came before it is
             // not treated as a failure.
             return ProgressiveScan({{1, 0}}, 0, 0, 0x10);
         },
         Stage::Success, 0},
        {"progressive AC first scan",
         [] {
             return ProgressiveScan({{1, 0}}, 1, 63, 0x01);
         },
         Stage::Success, 0},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        Decoded d = DecodeOurs(c.stream());
        EXPECT_EQ(d.errorCode, c.code);
        // Keeps apart a code already present after construction and one that appears later: for
        // the later stages the constructor must have left 0.
        EXPECT_EQ(d.constructCode, c.stage == Stage::Construct ? c.code : 0);
        if (c.stage == Stage::Construct) continue;
        EXPECT_EQ(d.beginResult, c.stage == Stage::Begin ? -1 : 0);
        if (c.stage == Stage::Begin) continue;
        // A line result of 1 means the end of the picture was reached, so a success has gone
        // through all of its lines.
        EXPECT_EQ(d.lineResult, c.stage == Stage::Line ? kJpegLineFailed : 1);
        if (c.stage == Stage::Success) {
            EXPECT_EQ(d.pixels.size(), size_t(d.width) * d.height * d.bytesPerPixel);
        }
    }
}

// The decoder's own numbers through the whole pipeline: one block, DC difference -1 (size 1,
// bits '0'), quantiser 4: 127 on the fast path, 128 on the accurate one.
TEST(JpegDecoder, LoneDcBlockThroughBothTransforms) {
    StreamWriter w;
    // The AC code '0' is end-of-block, so the whole image takes three bits of the single data
    // byte: the DC code, its value bit and the end of the block.
    w.Soi().Dqt(0, 4).Dht(0, 0, {1}, {0x01}).Dht(1, 0, {1}, {0x00});
    w.Sof(0xC0, 8, 8, {{1, 0x11, 0}}).Sos({{1, 0}}).Raw({0x00}).Eoi();
    // The second argument picks the transform, true for the fast one. The value is -1 x 4 = -4, or
    // -0.5 after division by 8: the fast path rounds it down to -1, the accurate one up to 0.
    Decoded fast = DecodeOurs(w.bytes, true);
    Decoded accurate = DecodeOurs(w.bytes, false);
    ASSERT_EQ(fast.pixels.size(), 64u);
    ASSERT_EQ(accurate.pixels.size(), 64u);
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(fast.pixels[i], 127);
        EXPECT_EQ(accurate.pixels[i], 128);
    }
}

TEST(JpegDecoder, ProgressiveWithoutScansIsMidGrey) {
    StreamWriter w;
    // The frame names quantisation tables 0 and 1, though neither is defined; without a scan that
    // is no failure. 21 x 19 is no multiple of the 16 x 16 MCU, so the right and bottom edges are
    // cropped as well.
    w.Soi().Sof(0xC2, 21, 19, {{1, 0x22, 0}, {2, 0x11, 1}, {3, 0x11, 1}}).Eoi();
    for (bool fast : {true, false}) {
        Decoded d = DecodeOurs(w.bytes, fast);
        ASSERT_EQ(d.errorCode, 0);
        ASSERT_EQ(d.lineResult, 1);
        ASSERT_EQ(d.pixels.size(), 21u * 19u * 4u);
        for (size_t i = 0; i < d.pixels.size(); ++i)
            ASSERT_EQ(d.pixels[i], i % 4 == 3 ? 0 : 128) << "byte " << i;
    }
}

TEST(JpegDecoder, CallOrder) {
    // The source is declared outside the inner block so that it outlives the decoder and its
    // counters can be read after the destructor has run.
    jpegtest::MemorySource source(GreyImage(8, 16));
    {
        JpegDecoder decoder(&source, true);
        ASSERT_EQ(decoder.ErrorCode(), 0);
        EXPECT_EQ(source.starts, 1);
        uint8_t* line = nullptr;
        uint32_t length = 0;
        // A call that comes too early is refused without touching the line pointer, and it does no
        // lasting harm: the Begin that follows still succeeds.
        EXPECT_EQ(decoder.DecodeLine(&line, &length), -1);  // before Begin
        EXPECT_EQ(line, nullptr);
        EXPECT_EQ(decoder.Begin(), 0);
        EXPECT_EQ(decoder.Begin(), 0);  // a second Begin changes nothing
        for (int i = 0; i < 16; ++i) {
            ASSERT_EQ(decoder.DecodeLine(&line, &length), 0);
            EXPECT_EQ(length, 8u);
        }
        // Cleared so that a write by the calls past the end would show; those calls may be
        // repeated and keep returning 1.
        line = nullptr;
        EXPECT_EQ(decoder.DecodeLine(&line, &length), 1);
        EXPECT_EQ(decoder.DecodeLine(&line, &length), 1);
        EXPECT_EQ(line, nullptr);
        EXPECT_EQ(decoder.ErrorCode(), 0);
        // Reaching the end of the picture does not stop the source; without a failure that is left
        // to the destructor.
        EXPECT_EQ(source.stops, 0);
    }
    EXPECT_EQ(source.stops, 1);  // at destruction
}

TEST(JpegDecoder, FailureIsStickyAndStopsTheSourceOnce) {
    jpegtest::MemorySource source(ColourImage(0x22, 0x22));
    {
        JpegDecoder decoder(&source, true);
        ASSERT_EQ(decoder.ErrorCode(), 0);
        EXPECT_EQ(decoder.Begin(), -1);
        EXPECT_EQ(decoder.ErrorCode(), kJpegBadSampling);
        // A failure stops the source at once. The count is checked again after the destructor,
        // which must not stop it a second time.
        EXPECT_EQ(source.stops, 1);
        EXPECT_EQ(decoder.Begin(), -1);
        uint8_t* line;
        uint32_t length;
        EXPECT_EQ(decoder.DecodeLine(&line, &length), -1);
        EXPECT_EQ(decoder.ErrorCode(), kJpegBadSampling);
    }
    EXPECT_EQ(source.stops, 1);
}

TEST(JpegDecoder, SourceFailureAndSmallReads) {
    Bytes jpeg = jpegtest::Encode(jpegtest::MakeTestImage(40, 40, 3), {});
    {
        // This source fails before it gives out a byte, which is reported as a source failure,
        // whereas an empty stream gives kJpegNoStartOfImage.
        jpegtest::MemorySource failing(jpeg, 1 << 30, 0);
        JpegDecoder decoder(&failing, true);
        EXPECT_EQ(decoder.ErrorCode(), kJpegSourceFailed);
    }
    {
        // Fails once the first 4096 bytes are used up, in the middle of the scan.
        Bytes big = jpegtest::Encode(jpegtest::MakeTestImage(200, 200, 3), {});
        // With more than 8192 bytes, plenty of scan data is left after the first 4096, so the
        // source's failure is bound to be noticed.
        ASSERT_GT(big.size(), 8192u);
        jpegtest::MemorySource failing(big, 4096, 4096);
        JpegDecoder decoder(&failing, true);
        // Begin succeeds because this sequential scan is decoded as the lines are asked for, so
        // the failure comes out of DecodeLine instead.
        ASSERT_EQ(decoder.Begin(), 0);
        uint8_t* line;
        uint32_t length;
        int result = 0;
        while (result == 0) result = decoder.DecodeLine(&line, &length);
        EXPECT_EQ(result, kJpegLineFailed);
        EXPECT_EQ(decoder.ErrorCode(), kJpegSourceFailed);
    }
    // A source that hands out a few bytes at a time gives the same picture.
    Decoded whole = DecodeOurs(jpeg);
    // Pieces of 7 bytes split segments and entropy codes between reads, so the decoder has to
    // carry its state across each refill.
    Decoded pieces = DecodeOurs(jpeg, true, 7);
    EXPECT_EQ(whole.pixels, pieces.pixels);
}

// Truncated data reads as one-bits and then EOI markers: the picture still comes out whole, and
// the decoder tells that the data ended early; a whole file never says so.
TEST(JpegDecoder, TruncatedStreamsStillDeliverEveryLine) {
    for (bool progressive : {false, true}) {
        for (auto scans :
             {jpegtest::ScanLayout::Interleaved, jpegtest::ScanLayout::OnePerComponent}) {
            jpegtest::EncodeOptions options;
            options.progressive = progressive;
            options.scans = scans;
            Bytes jpeg = jpegtest::Encode(jpegtest::MakeTestImage(64, 48, 3), options);
            EXPECT_FALSE(DecodeOurs(jpeg).endedEarly);
            // jpeg.size() - 2 loses only the end-of-image marker.
            for (size_t cut : {jpeg.size() / 2, jpeg.size() - 2, jpeg.size() * 3 / 4}) {
                SCOPED_TRACE("cut at " + std::to_string(cut));
                Bytes part(jpeg.begin(), jpeg.begin() + cut);
                Decoded d = DecodeOurs(part);
                // Running out of data is not an error, unlike a source that reports failure: the
                // code stays 0 and only endedEarly tells a cut stream from a whole one.
                EXPECT_EQ(d.errorCode, 0);
                EXPECT_EQ(d.lineResult, 1);
                EXPECT_EQ(d.pixels.size(), 64u * 48u * 4u);
                EXPECT_TRUE(d.endedEarly);
            }
        }
    }
}

// Every failure code has its own reason; numbers that are no failure code have none.
TEST(JpegDecoder, EveryFailureCodeHasAReason) {
    // The list is kept by hand; a new failure code is covered only once it is added here.
    const int codes[] = {
        kJpegHuffmanCountsTooMany,
        kJpegHuffmanBadIndex,
        kJpegHuffmanShortSegment,
        kJpegQuantShortSegment,
        kJpegQuantBadIndex,
        kJpegBadPrecision,
        kJpegBadHeight,
        kJpegBadWidth,
        kJpegTooManyComponents,
        kJpegBadFrameLength,
        kJpegBadSegmentLength,
        kJpegBadRestartLength,
        kJpegBadScanHeader,
        kJpegUnknownScanComponent,
        kJpegArithmetic,
        kJpegUnexpectedMarker,
        kJpegNoStartOfImage,
        kJpegUnsupportedFrame,
        kJpegQuantSegmentEnds,
        kJpegRegistryFull,
        kJpegQuantUndefined,
        kJpegHuffmanUndefined,
        kJpegBadComponentCount,
        kJpegBadSampling,
        kJpegCorruptData,
        kJpegBadRestart,
        kJpegBlockOverflow,
        kJpegBadSpectralSelection,
        kJpegBadApproximation,
        kJpegSourceFailed,
        kJpegOutOfMemory,
    };
    const std::string unknown = JpegFailureReason(0);
    EXPECT_EQ(unknown, "unknown failure");
    std::set<std::string> reasons;
    for (int code : codes) {
        SCOPED_TRACE(code);
        std::string reason = JpegFailureReason(code);
        EXPECT_NE(reason, unknown);
        // The insertion reports false when the text is already in the set, so two codes with the
        // same reason are caught.
        EXPECT_TRUE(reasons.insert(reason).second) << "shared reason " << reason;
    }
    EXPECT_EQ(std::string(JpegFailureReason(kJpegCorruptData)),
              "corrupt data in the entropy-coded segment");
    for (int notACode : {-199, -214, -220, -224, -234, 1})
        EXPECT_EQ(JpegFailureReason(notACode), unknown) << notACode;
}

// Renumbers the second restart marker in the entropy data.
Bytes WithWrongRestart(Bytes jpeg) {
    size_t sos = 0;
    // Keeps the last SOS found, so in a progressive stream with several scans the change lands in
    // the final scan. In entropy data a 0xFF data byte is followed by a stuffed 0x00, so 0xFF with
    // 0xD0 to 0xD7 is a real restart marker.
    for (size_t i = 0; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) sos = i;
    int seen = 0;
    for (size_t i = sos; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] >= 0xD0 && jpeg[i + 1] <= 0xD7 && ++seen == 2) {
            // Restart numbers count up from 0 within a scan, so the second marker is normally
            // 0xD1; 0xD5 is a valid marker with the wrong number.
            jpeg[i + 1] = 0xD5;
            return jpeg;
        }
    ADD_FAILURE() << "no restart marker";
    return jpeg;
}

TEST(JpegDecoder, WrongRestartNumber) {
    jpegtest::EncodeOptions options;
    // The 64 x 64 picture has 4 MCUs of 16 x 16 in each row, so an interval of 2 MCUs gives two
    // intervals per row. The second marker then stands exactly between the first and second MCU
    // rows, which is why 16 whole lines come out before the failure.
    options.restartInterval = 2;
    Bytes sequential = jpegtest::Encode(jpegtest::MakeTestImage(64, 64, 3), options);
    Decoded good = DecodeOurs(sequential);
    EXPECT_EQ(good.errorCode, 0);  // 8 intervals: the numbers wrap from 7 to 0
    Decoded bad = DecodeOurs(WithWrongRestart(sequential));
    EXPECT_EQ(bad.beginResult, 0);
    EXPECT_EQ(bad.lineResult, kJpegLineFailed);
    EXPECT_EQ(bad.errorCode, kJpegBadRestart);
    EXPECT_EQ(bad.pixels.size(), 64u * 16u * 4u);  // the first MCU row came out

    options.progressive = true;
    Bytes progressive = jpegtest::Encode(jpegtest::MakeTestImage(64, 64, 3), options);
    Decoded badProgressive = DecodeOurs(WithWrongRestart(progressive));
    // A progressive picture needs its scans read before the first line can be made, so even a
    // fault in the last scan appears in Begin and no line is delivered.
    EXPECT_EQ(badProgressive.beginResult, -1);
    EXPECT_EQ(badProgressive.errorCode, kJpegBadRestart);
}

TEST(JpegDecoder, TwoByTwoOddLinesComeFromTheSecondBuffer) {
    jpegtest::MemorySource source(jpegtest::Encode(jpegtest::MakeTestImage(40, 32, 3), {}));
    JpegDecoder decoder(&source, true);
    ASSERT_EQ(decoder.Begin(), 0);
    uint8_t* even = nullptr;
    uint8_t* odd = nullptr;
    for (int y = 0; y < 32; ++y) {
        uint8_t* line;
        uint32_t length;
        ASSERT_EQ(decoder.DecodeLine(&line, &length), 0);
        // 40 pixels of 4 bytes; the columns that pad the row to 48, a multiple of the MCU width,
        // are not counted in the length.
        EXPECT_EQ(length, 160u);
        // A reference to the pointer for this parity: the first even and the first odd line fill
        // it in, and later lines must return the same address. The buffers are thus reused, and a
        // caller that wants to keep a line has to copy it before the next ones overwrite it.
        uint8_t*& expected = y % 2 ? odd : even;
        if (!expected) expected = line;
        EXPECT_EQ(line, expected);
    }
    EXPECT_NE(even, odd);
}

}  // namespace
