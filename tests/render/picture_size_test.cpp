// The picture at any size: where the 4:3 picture sits in a window or frame, the target side that
// holds it, the GL's limits that refuse a size, and the offscreen target growing on a real driver.
#include "render/picture_size.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "gl_session.h"
#include "platform/platform.h"
#include "render/engine_state.h"
#include "render/offscreen.h"

namespace {

TEST(PictureSize, LargestPictureIsTheCentredFourByThreeRectangle) {
    struct Case {
        int areaWidth, areaHeight;
        PictureRect want;
    } cases[] = {
        {800, 600, {0, 0, 800, 600}},        // the show's own size fills its window
        {1920, 1080, {240, 0, 1440, 1080}},  // pillars on a wide screen
        {1000, 900, {0, 75, 1000, 750}},     // bars above and below a tall window
        {1200, 600, {200, 0, 800, 600}},     // a window made wider
        {803, 603, {1, 1, 800, 600}},        // whole multiples of 4 x 3 only
        {7680, 4320, {960, 0, 5760, 4320}},  // 8K
        {3, 100, {1, 50, 0, 0}},             // too small for any picture
    };
    for (const Case& c : cases) {
        const PictureRect got = LargestPicture(c.areaWidth, c.areaHeight);
        const std::string label = std::to_string(c.areaWidth) + "x" + std::to_string(c.areaHeight);
        EXPECT_EQ(got.x, c.want.x) << label;
        EXPECT_EQ(got.y, c.want.y) << label;
        EXPECT_EQ(got.width, c.want.width) << label;
        EXPECT_EQ(got.height, c.want.height) << label;
    }
}

TEST(PictureSize, TargetSideIsThePowerOfTwoHoldingThePicture) {
    struct Case {
        int width, height, side;
    } cases[] = {
        {800, 600, 1024},   {640, 480, 1024},   {1024, 768, 1024},  {1028, 771, 2048},
        {1440, 1080, 2048}, {2400, 1800, 4096}, {2880, 2160, 4096}, {5760, 4320, 8192},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TargetSideFor(c.width, c.height), c.side) << c.width << "x" << c.height;
}

TEST(PictureSize, SizesBeyondTheGlsLimitsAreRefusedNamingTheLimit) {
    const PictureLimits roomy{16384, 16384, 16384, 16384};
    struct Case {
        PictureLimits limits;
        int frameWidth, frameHeight;
        const char* named;  // null: the size fits
    } cases[] = {
        {roomy, 7680, 4320, nullptr},
        {{8192, 8192, 8192, 8192}, 7680, 4320, nullptr},  // 5760 x 4320 in an 8192 target
        {{4096, 4096, 16384, 16384}, 7680, 4320, "GL_MAX_VIEWPORT_DIMS 4096x4096"},
        {{16384, 16384, 4096, 16384}, 7680, 4320, "GL_MAX_TEXTURE_SIZE 4096"},
        {{16384, 16384, 16384, 4096}, 7680, 4320, "GL_MAX_RENDERBUFFER_SIZE 4096"},
        {{16384, 16384, 16384, 4096}, 3840, 2160, nullptr},  // 2880 x 2160 in a 4096 target
        {{}, 7680, 4320, nullptr},                           // no limit known
    };
    for (const Case& c : cases) {
        std::string why;
        const bool fits = PictureFitsLimits(c.limits, c.frameWidth, c.frameHeight, &why);
        EXPECT_EQ(fits, c.named == nullptr) << c.frameWidth << "x" << c.frameHeight << ": " << why;
        if (c.named) {
            EXPECT_NE(why.find(c.named), std::string::npos) << why;
        }
    }
    // Where the window is larger than the GL can fill, the picture shrinks about its middle.
    const PictureRect limited = LimitPicture({240, 0, 1440, 1080}, PictureLimits{0, 0, 1024, 0});
    EXPECT_EQ(limited.width, 1024);
    EXPECT_EQ(limited.height, 768);
    EXPECT_EQ(limited.x, 240 + 208);
    EXPECT_EQ(limited.y, 156);
    const PictureRect same = LimitPicture({0, 0, 800, 600}, roomy);
    EXPECT_EQ(same.width, 800);
}

// The limits of this driver, printed for the record; an 8K frame must fit them or be refused.
TEST(PictureSize, TheDriversLimitsAreRead) {
    REQUIRE_GL();
    const PictureLimits limits = QueryPictureLimits();
    std::printf("GL limits: viewport %dx%d, texture %d, renderbuffer %d\n", limits.maxViewportWidth,
                limits.maxViewportHeight, limits.maxTextureSize, limits.maxRenderbufferSize);
    EXPECT_GE(limits.maxViewportWidth, 800);
    EXPECT_GE(limits.maxTextureSize, 1024);
    EXPECT_GE(limits.maxRenderbufferSize, 1024) << "the offscreen target is a renderbuffer";
}

// A larger picture grows the target once; a smaller one never shrinks it, and the target stays
// bound and complete, drawn into at the new size.
TEST(PictureSize, TheOffscreenTargetGrowsForALargerPicture) {
    REQUIRE_GL();
    ASSERT_NE(offscreenContext.framebuffer, 0u) << "this driver gave a pixel buffer";
    const int32_t before = offscreenContext.targetSide;
    EXPECT_GE(before, 1024);
    EXPECT_TRUE(GrowOffscreenTarget(&offscreenContext, 2048));
    EXPECT_EQ(offscreenContext.targetSide, 2048);
    EXPECT_TRUE(GrowOffscreenTarget(&offscreenContext, 1024));
    EXPECT_EQ(offscreenContext.targetSide, 2048);
    EXPECT_EQ(platform::CurrentGLContext(), Gl().windowContext) << "the caller's context changed";
    ASSERT_TRUE(platform::MakeCurrent(offscreenContext.pbufferContext));
    glViewport(0, 0, 2048, 2048);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    uint8_t corner[4] = {};
    glReadPixels(2047, 2047, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, corner);
    EXPECT_EQ(corner[1], 255) << "the far corner of the grown target";
    glClearColor(0, 0, 0, 0);
    ASSERT_TRUE(platform::MakeCurrent(Gl().windowContext));
}

}  // namespace
