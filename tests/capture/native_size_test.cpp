// The show captured at sizes above 800 x 600 is drawn natively: the same picture (box-filtered
// down it matches the 800 x 600 frame), with more fine detail than any enlargement of that frame,
// and black beside the 4:3 picture in a wide frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "capture/capture_support.h"

namespace {
namespace fs = std::filesystem;
using capturetest::Capture;
using capturetest::Outcome;
using capturetest::Picture;
using capturetest::ReadPng;

// Rendering several large frames is slow under the sanitizers; there the 800 x 600 tests cover
// the drawing code and these are left out.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Channel values as doubles, for filtering.
struct Image {
    int width = 0, height = 0;
    std::vector<double> values;  // RGB, top row first
    double& At(int x, int y, int c) { return values[(size_t(y) * width + x) * 3 + c]; }
    double At(int x, int y, int c) const { return values[(size_t(y) * width + x) * 3 + c]; }
};

Image FromPicture(const Picture& picture) {
    Image image{picture.width, picture.height, {}};
    image.values.assign(picture.rgb.begin(), picture.rgb.end());
    return image;
}

// Each s x s block averaged into one pixel.
Image BoxDown(const Image& full, int s) {
    Image small{full.width / s, full.height / s, {}};
    small.values.assign(size_t(small.width) * small.height * 3, 0.0);
    for (int y = 0; y < small.height; ++y)
        for (int x = 0; x < small.width; ++x)
            for (int c = 0; c < 3; ++c) {
                double sum = 0;
                for (int j = 0; j < s; ++j)
                    for (int i = 0; i < s; ++i) sum += full.At(x * s + i, y * s + j, c);
                small.At(x, y, c) = sum / (s * s);
            }
    return small;
}

// Keys' cubic (a = -0.5), the usual bicubic enlargement's kernel.
double Cubic(double t) {
    t = std::fabs(t);
    if (t < 1) return (1.5 * t - 2.5) * t * t + 1;
    if (t < 2) return ((-0.5 * t + 2.5) * t - 4) * t + 2;
    return 0;
}

// A bicubic enlargement by a whole factor s, pixel centres on pixel centres, edges repeated.
Image BicubicUp(const Image& small, int s) {
    auto pass = [s](const Image& in, bool across) {
        Image out{across ? in.width * s : in.width, across ? in.height : in.height * s, {}};
        out.values.assign(size_t(out.width) * out.height * 3, 0.0);
        const int inLength = across ? in.width : in.height;
        for (int y = 0; y < out.height; ++y)
            for (int x = 0; x < out.width; ++x) {
                const int position = across ? x : y;
                const double u = (position + 0.5) / s - 0.5;
                const int base = static_cast<int>(std::floor(u));
                for (int c = 0; c < 3; ++c) {
                    double sum = 0;
                    for (int k = base - 1; k <= base + 2; ++k) {
                        const int at = std::clamp(k, 0, inLength - 1);
                        sum += Cubic(u - k) * (across ? in.At(at, y, c) : in.At(x, at, c));
                    }
                    out.At(x, y, c) = std::clamp(sum, 0.0, 255.0);
                }
            }
        return out;
    };
    return pass(pass(small, true), false);
}

double Psnr(const Image& a, const Image& b) {
    double squares = 0;
    for (size_t i = 0; i < a.values.size(); ++i) {
        const double d = a.values[i] - b.values[i];
        squares += d * d;
    }
    const double mse = squares / a.values.size();
    return mse == 0 ? 999.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// The energy inside each s x s block: what a frame holds finer than the 800 x 600 grid.
double EnergyInsideBlocks(const Image& image, int s) {
    double energy = 0;
    for (int by = 0; by + s <= image.height; by += s)
        for (int bx = 0; bx + s <= image.width; bx += s)
            for (int c = 0; c < 3; ++c) {
                double mean = 0;
                for (int j = 0; j < s; ++j)
                    for (int i = 0; i < s; ++i) mean += image.At(bx + i, by + j, c);
                mean /= s * s;
                for (int j = 0; j < s; ++j)
                    for (int i = 0; i < s; ++i) {
                        const double d = image.At(bx + i, by + j, c) - mean;
                        energy += d * d;
                    }
            }
    return energy;
}

class NativeSizeTest : public capturetest::ScratchTest {
protected:
    NativeSizeTest() : ScratchTest("native-size-test") {}
    // The one frame at show time `time` (after the run-in) at `size`; empty after a failure.
    Picture FrameAt(const std::string& time, const std::string& size) {
        const fs::path dir = scratch / (size + "-" + time);
        const Outcome run =
            Capture({"--from", time, "--to", std::to_string(std::stod(time) + 0.05), "--fps", "10",
                     "--size", size, "--frames", "--out", dir.string()});
        EXPECT_EQ(run.code, 0) << run.errors;
        return ReadPng(dir / "frame-000000.png");
    }
};

TEST_F(NativeSizeTest, LargerFramesAreTheSamePictureWithMoreDetail) {
    if (kSanitized) GTEST_SKIP() << "large frames are left to the normal build";
    struct Size {
        const char* size;
        int factor;
    } const sizes[] = {{"1600x1200", 2}, {"2400x1800", 3}};
    for (const char* time : {"5", "20", "50", "90", "110"}) {
        const Picture reference = FrameAt(time, "800x600");
        ASSERT_EQ(reference.width, 800);
        const Image small = FromPicture(reference);
        for (const Size& size : sizes) {
            SCOPED_TRACE(std::string(size.size) + " at " + time + " s");
            const Picture native = FrameAt(time, size.size);
            ASSERT_EQ(native.width, 800 * size.factor);
            ASSERT_EQ(native.height, 600 * size.factor);
            const Image large = FromPicture(native);
            const double psnr = Psnr(BoxDown(large, size.factor), small);
            const double detail = EnergyInsideBlocks(large, size.factor) /
                                  EnergyInsideBlocks(BicubicUp(small, size.factor), size.factor);
            std::printf("%-9s at %3s s: box-filtered to 800 x 600 %.2f dB; detail %.2f x bicubic\n",
                        size.size, time, psnr, detail);
            EXPECT_GE(psnr, 28.0) << "not the 800 x 600 picture";
            // An enlargement of any kind gives about 1 or less. Where the picture is mostly the
            // textures read from files (the logo, the font, the scratches, about 20 s), which hold
            // no more detail at any size, the native frame stays near 1.2 at 3 x; elsewhere it is
            // 1.4 to 6.
            EXPECT_GE(detail, 1.15) << "no finer than an enlargement";
        }
    }
}

// A 16:9 frame holds the 4:3 picture in its middle, 1440 x 1080, and exactly black pillars.
TEST_F(NativeSizeTest, WideFramesHaveBlackPillars) {
    if (kSanitized) GTEST_SKIP() << "large frames are left to the normal build";
    const Picture frame = FrameAt("20", "1920x1080");
    ASSERT_EQ(frame.width, 1920);
    ASSERT_EQ(frame.height, 1080);
    auto columnLit = [&](int x) {
        int lit = 0;
        for (int y = 0; y < 1080; ++y)
            for (int c = 0; c < 3; ++c) lit += frame.rgb[(size_t(y) * 1920 + x) * 3 + c] != 0;
        return lit;
    };
    int pillarLit = 0;
    for (int x = 0; x < 240; ++x) pillarLit += columnLit(x) + columnLit(1919 - x);
    EXPECT_EQ(pillarLit, 0) << "the pillars are not exactly black";
    EXPECT_GT(columnLit(240), 0) << "the picture does not start at column 240";
    EXPECT_GT(columnLit(1679), 0) << "the picture does not end at column 1679";

    // --upscale draws the 800 x 600 picture, which the video alone enlarges.
    const fs::path upscaled = scratch / "upscaled";
    const Outcome run = Capture({"--from", "20", "--to", "20.05", "--fps", "10", "--size",
                                 "1920x1080", "--upscale", "--frames", "--out", upscaled.string()});
    ASSERT_EQ(run.code, 0) << run.errors;
    const Picture small = ReadPng(upscaled / "frame-000000.png");
    EXPECT_EQ(small.width, 800);
    EXPECT_EQ(small.height, 600);
}

}  // namespace
