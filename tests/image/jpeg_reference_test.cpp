// Cross-check against libjpeg-turbo, decoding with replicated chroma (no fancy upsampling).
//
// Bound: both decoders use the same colour tables and the same chroma replication, so they
// differ only in the inverse DCT. The accurate transform here runs rows before columns while
// libjpeg-turbo's runs columns first, and the fast transforms round their 16-bit products
// differently; either way a Y, Cb or Cr sample may differ by 1. One step of Cb or Cr moves a
// table value by at most 2, so a colour channel differs by at most 1 + 2 = 3, a grey sample by 1
// (2 for the fast transform, whose truncations can add up). The mean difference stays below
// 0.5, which catches a misplaced block or a wrong table long before the maximum does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "jpeg_test_support.h"

namespace {

struct ReferenceCase {
    const char* name;
    int width, height, channels;
    jpegtest::EncodeOptions options;
};

void ExpectCloseToReference(const jpegtest::Bytes& jpeg, bool fast, int channels) {
    jpegtest::Image reference = jpegtest::ReferenceDecode(jpeg, fast);
    jpegtest::Decoded ours = jpegtest::DecodeOurs(jpeg, fast);
    ASSERT_EQ(ours.errorCode, 0);
    ASSERT_EQ(ours.lineResult, 1);
    ASSERT_EQ(ours.width, reference.width);
    ASSERT_EQ(ours.height, reference.height);
    ASSERT_EQ(ours.bytesPerPixel, channels == 1 ? 1 : 4);
    int bound = channels == 1 ? (fast ? 2 : 1) : 3;
    int worst = 0;
    double total = 0;
    size_t pixels = size_t(ours.width) * ours.height;
    for (size_t p = 0; p < pixels; ++p) {
        for (int c = 0; c < channels; ++c) {
            int difference = std::abs(int(ours.pixels[p * ours.bytesPerPixel + c]) -
                                      int(reference.pixels[p * channels + c]));
            worst = std::max(worst, difference);
            total += difference;
        }
        if (channels == 3) {
            ASSERT_EQ(ours.pixels[p * 4 + 3], 0) << "pixel " << p;
        }
    }
    EXPECT_LE(worst, bound);
    EXPECT_LT(total / (pixels * channels), 0.5);
}

TEST(JpegReference, DecodesLikeLibjpegTurbo) {
    auto options = [](int h, int v, bool progressive, int restart, int quality) {
        jpegtest::EncodeOptions o;
        o.lumaH = h;
        o.lumaV = v;
        o.progressive = progressive;
        o.restartInterval = restart;
        o.quality = quality;
        return o;
    };
    // A sequential picture whose components come in several scans.
    auto scans = [&](int h, int v, jpegtest::ScanLayout layout, int restart) {
        jpegtest::EncodeOptions o = options(h, v, false, restart, 90);
        o.scans = layout;
        return o;
    };
    using jpegtest::ScanLayout;
    const ReferenceCase cases[] = {
        {"baseline 4:4:4", 64, 48, 3, options(1, 1, false, 0, 90)},
        {"baseline 4:2:2", 64, 48, 3, options(2, 1, false, 0, 90)},
        {"baseline 4:2:0", 64, 48, 3, options(2, 2, false, 0, 90)},
        {"baseline 4:4:0", 64, 48, 3, options(1, 2, false, 0, 90)},
        {"greyscale", 64, 48, 1, options(1, 1, false, 0, 90)},
        {"quality 100 4:2:0", 48, 48, 3, options(2, 2, false, 0, 100)},
        {"quality 30 4:4:4", 48, 48, 3, options(1, 1, false, 0, 30)},
        {"progressive 4:2:0", 72, 56, 3, options(2, 2, true, 0, 90)},
        {"progressive 4:4:4", 40, 40, 3, options(1, 1, true, 0, 95)},
        {"progressive 4:2:2 odd size", 37, 29, 3, options(2, 1, true, 0, 85)},
        {"progressive 4:4:0 odd size", 29, 37, 3, options(1, 2, true, 0, 85)},
        {"progressive greyscale", 50, 30, 1, options(1, 1, true, 0, 90)},
        {"restarts every MCU", 80, 40, 3, options(2, 2, false, 1, 90)},
        {"restarts every 3 MCUs, odd size", 53, 45, 3, options(2, 1, false, 3, 90)},
        {"progressive with restarts", 53, 45, 3, options(2, 2, true, 2, 90)},
        {"greyscale restarts, odd size", 33, 17, 1, options(1, 1, false, 5, 90)},
        {"odd size 4:2:0", 17, 9, 3, options(2, 2, false, 0, 90)},
        {"one pixel", 1, 1, 3, options(2, 2, false, 0, 90)},
        {"one pixel progressive", 1, 1, 3, options(2, 2, true, 0, 90)},
        {"one row", 97, 1, 3, options(2, 2, false, 0, 90)},
        {"one column", 1, 97, 3, options(1, 2, true, 0, 90)},
        {"scans Y, Cb, Cr 4:2:0", 64, 48, 3, scans(2, 2, ScanLayout::OnePerComponent, 0)},
        {"scans Y, CbCr 4:2:2 odd size", 37, 29, 3, scans(2, 1, ScanLayout::LumaThenChroma, 0)},
        {"scans CbCr, Y 4:4:0 restarts", 53, 45, 3, scans(1, 2, ScanLayout::ChromaFirst, 2)},
        {"scans Y, Cb, Cr 4:4:4 restarts, odd size", 29, 37, 3,
         scans(1, 1, ScanLayout::OnePerComponent, 3)},
        {"scans Y, Cb, Cr one pixel", 1, 1, 3, scans(2, 2, ScanLayout::OnePerComponent, 0)},
    };
    for (const ReferenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        jpegtest::Bytes jpeg =
            jpegtest::Encode(jpegtest::MakeTestImage(c.width, c.height, c.channels), c.options);
        for (bool fast : {true, false}) {
            SCOPED_TRACE(fast ? "fast transform" : "accurate transform");
            ExpectCloseToReference(jpeg, fast, c.channels);
        }
    }
}

// Files made by the command-line tools, as a user would make them.
TEST(JpegReference, FilesFromCjpegAndJpegtran) {
    std::string dir = jpegtest::BuildDir() + "/jpeg-reference";
    ASSERT_EQ(std::system(("mkdir -p " + dir).c_str()), 0);
    jpegtest::Image image = jpegtest::MakeTestImage(61, 43, 3, 99);
    {
        std::FILE* ppm = std::fopen((dir + "/in.ppm").c_str(), "wb");
        ASSERT_NE(ppm, nullptr);
        std::fprintf(ppm, "P6\n%d %d\n255\n", image.width, image.height);
        std::fwrite(image.pixels.data(), 1, image.pixels.size(), ppm);
        std::fclose(ppm);
    }
    struct Tool {
        std::string command;
        int channels;
    } tools[] = {
        {"cjpeg -quality 85 -sample 2x2 in.ppm > out.jpg", 3},
        {"cjpeg -quality 92 -sample 1x1 -restart 1B in.ppm > out.jpg", 3},
        {"cjpeg -grayscale in.ppm > out.jpg", 1},
        {"printf '0;1;2;' > scans.txt && cjpeg -sample 2x2 -scans scans.txt in.ppm > out.jpg", 3},
        {"cjpeg -sample 2x1 in.ppm | jpegtran -progressive > out.jpg", 3},
        {"cjpeg -sample 1x2 -optimize in.ppm | jpegtran -progressive -restart 2 > out.jpg", 3},
    };
    for (const Tool& tool : tools) {
        SCOPED_TRACE(tool.command);
        if (std::system(("cd " + dir + " && " + tool.command).c_str()) != 0) {
            ADD_FAILURE() << "the libjpeg-turbo tools are missing";
            continue;
        }
        std::FILE* file = std::fopen((dir + "/out.jpg").c_str(), "rb");
        ASSERT_NE(file, nullptr);
        jpegtest::Bytes jpeg;
        int ch;
        while ((ch = std::fgetc(file)) != EOF) jpeg.push_back(uint8_t(ch));
        std::fclose(file);
        for (bool fast : {true, false}) ExpectCloseToReference(jpeg, fast, tool.channels);
    }
}

}  // namespace
