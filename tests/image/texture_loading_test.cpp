// Texture loading under a real GL context (hidden SDL window; run under xvfb-run): row order,
// packed rows of any width, grey pictures, filters, the progress hook and the failure boxes.
#include "image/texture_loading.h"

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "jpeg_test_support.h"
#include "platform/platform.h"
#include "render/engine_state.h"
#include "support/gl_window.h"

namespace {

// Each test encodes a small picture in memory, writes it under the work directory, loads it
// through the real loader and reads the result back from GL. The loader leaves its texture bound,
// and the readback helper relies on that, so it must run straight after a load. The tests share
// the global engineState, so they use different slots and put back the hook and the mipmap flag
// they change. The window must open before any GL call; the death tests need none, because their
// loads fail before GL is reached.
bool OpenGl() {
    return testgl::OpenHiddenGlWindow("test_image", 64, 64);
}

// Runs on every WriteFile call; mkdir -p accepts folders that already exist. A failed command is
// recorded as a test failure, but the path is still returned, so the caller carries on. The
// textures subfolder is there for the film scratch test.
std::string WorkDir() {
    std::string dir = jpegtest::BuildDir() + "/texture-loading";
    std::string command = "mkdir -p " + dir + "/textures";
    if (std::system(command.c_str()) != 0) ADD_FAILURE() << command;
    return dir;
}

// Overwrites a file of the same name, so loops and repeated runs can reuse one. If the file can't
// be opened the test is marked failed and the path still comes back, leaving the later load to
// fail as well.
std::string WriteFile(const std::string& name, const jpegtest::Bytes& bytes) {
    std::string path = WorkDir() + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    EXPECT_NE(file, nullptr) << path;
    if (file) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    return path;
}

// Red top half, blue bottom half, a width whose RGB rows are not a multiple of 4 bytes.
jpegtest::Image RedOverBlue(int width, int height, int channels) {
    jpegtest::Image image{width, height, channels,
                          jpegtest::Bytes(size_t(width) * height * channels)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &image.pixels[(size_t(y) * width + x) * channels];
            // Integer division: with height 6, rows 0 to 2 are top and 3 to 5 bottom. An odd
            // height gives its middle row to the bottom half.
            bool top = y < height / 2;
            if (channels == 1) {
                // The conditional takes the whole sum as its second branch, so the top half is
                // flat 220 and only the bottom half varies by column.
                p[0] = uint8_t(top ? 220 : 40 + x);
            } else {
                p[0] = uint8_t(top ? 230 : 10);
                // Green climbs by one per column, so a row that is shifted or skewed sideways no
                // longer matches, which flat colours would hide.
                p[1] = uint8_t(20 + x);
                p[2] = uint8_t(top ? 15 : 225);
            }
        }
    return image;
}

// Reads level 0 of whatever texture is bound at the moment, always as three channels; a grey
// texture comes back with its value in each of them. The size goes out through the pointers and
// also sizes the buffer.
jpegtest::Bytes BoundTextureRgb(int* width, int* height) {
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, height);
    jpegtest::Bytes pixels(size_t(*width) * *height * 3);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    // With GL's default pack alignment of 4, a 13-pixel row of 39 bytes would be padded to 40 and
    // the read would run past the tightly sized buffer. The push and pop around it keep this
    // setting from leaking into other tests.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    glPopClientAttrib();
    return pixels;
}

// These sit at namespace scope so that the captureless hook lambda can write to them. The counter
// is zeroed before each load.
int hookCalls = 0;
double hookValue = 0;

TEST(TextureLoading, TopRowLandsAtTopOfTextureForColourAndGrey) {
    ASSERT_TRUE(OpenGl()) << "no GL window (run under xvfb-run)";
    struct Case {
        // The widths give RGB rows of 39 bytes (not a multiple of 4) and 48 bytes (a multiple),
        // and a grey row of 7 bytes. One slot number is far larger than the others, to show that
        // it too indexes textures directly.
        int width, height, channels, slot;
    } cases[] = {{13, 16, 3, 20}, {16, 8, 3, 85123}, {7, 6, 1, 21}};
    for (const Case& c : cases) {
        SCOPED_TRACE("width " + std::to_string(c.width));
        jpegtest::EncodeOptions options;
        // Sampling factors of 1 keep the chroma at full resolution, and quality 100 keeps the loss
        // small, so the red and blue halves stay clear enough for the threshold checks below.
        options.lumaH = options.lumaV = 1;
        options.quality = 100;
        jpegtest::Bytes jpeg =
            jpegtest::Encode(RedOverBlue(c.width, c.height, c.channels), options);
        std::string path = WriteFile("picture.jpg", jpeg);
        // JPEG is lossy, so the source picture can't serve for an exact comparison. The same bytes
        // decoded directly give the reference pixels.
        jpegtest::Decoded ours = jpegtest::DecodeOurs(jpeg);
        ASSERT_EQ(ours.errorCode, 0);

        hookCalls = 0;
        engineState.textureLoadHook = [](double value) {
            ++hookCalls;
            hookValue = value;
        };
        engineState.textureSlotBase = 0;
        // The loader may change the unpack alignment for packed rows but has to restore it, since
        // it is global GL state that other uploads depend on.
        GLint alignmentBefore = 0;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignmentBefore);
        LoadTextureFile(&engineState, path.c_str(), c.slot);
        // Cleared before the checks, so that a failing assertion can't leave the hook installed
        // for later tests.
        engineState.textureLoadHook = nullptr;
        EXPECT_EQ(hookCalls, 1);
        // Exact equality is intended: the hook must receive the very double 0.1, not a float
        // widened to double, which would differ.
        EXPECT_EQ(hookValue, 0.1);

        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_NE(engineState.textures[c.slot], 0u);
        EXPECT_EQ(GLuint(bound), engineState.textures[c.slot]);
        GLint alignmentAfter = 0;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignmentAfter);
        EXPECT_EQ(alignmentAfter, alignmentBefore);

        int width = 0, height = 0;
        jpegtest::Bytes texture = BoundTextureRgb(&width, &height);
        ASSERT_EQ(width, c.width);
        ASSERT_EQ(height, c.height);
        // Texture row t = 1 (the last one) is the file's first line, exactly as decoded.
        for (int row = 0; row < height; ++row)
            for (int x = 0; x < width; ++x)
                for (int k = 0; k < 3; ++k) {
                    int line = height - 1 - row;
                    // A grey decode has one byte per pixel, so all three texture channels are
                    // compared with that single byte.
                    int source = ours.bytesPerPixel == 1 ? 0 : k;
                    ASSERT_EQ(texture[(size_t(row) * width + x) * 3 + k],
                              ours.pixels[(size_t(line) * width + x) * ours.bytesPerPixel + source])
                        << "row " << row << " x " << x << " channel " << k;
                }
        // This looks at the known source colours instead of the decoder's output, so a picture
        // flipped by both the decoder and the loader would still be caught.
        const uint8_t* top = &texture[size_t(height - 1) * width * 3];
        if (c.channels == 3) {
            EXPECT_GT(top[0], 200);
            EXPECT_LT(top[2], 50);
        } else {
            EXPECT_GT(top[0], 200);
        }

        // level1Width starts at -1 so that the expected 0 has to come from GL; a level that was
        // never defined reports width 0.
        GLint minFilter = 0, magFilter = 0, level1Width = -1;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &level1Width);
        EXPECT_EQ(minFilter, GL_LINEAR);
        EXPECT_EQ(magFilter, GL_LINEAR);
        EXPECT_EQ(level1Width, 0);  // level 0 only
    }
}

TEST(TextureLoading, SlotsBelowTheAbsoluteRangeUseAResetBase) {
    ASSERT_TRUE(OpenGl()) << "no GL window (run under xvfb-run)";
    std::string path = WriteFile("small.jpg", jpegtest::Encode(RedOverBlue(8, 8, 3), {}));
    // With this base still in force, slot 10 would land at 500 + 10 = 510. Entry 510 is zeroed
    // first, so that finding it still zero proves nothing was written there.
    engineState.textureSlotBase = 500;
    engineState.textures[510] = 0;
    LoadTextureFile(&engineState, path.c_str(), 10);
    EXPECT_EQ(engineState.textureSlotBase, 0);
    EXPECT_NE(engineState.textures[10], 0u);
    EXPECT_EQ(engineState.textures[510], 0u);
}

TEST(TextureLoading, MipmapsWhenTheEngineAsksForThem) {
    ASSERT_TRUE(OpenGl()) << "no GL window (run under xvfb-run)";
    std::string path = WriteFile("mip.jpg", jpegtest::Encode(RedOverBlue(16, 16, 3), {}));
    engineState.mipmapTextures = true;
    LoadTextureFile(&engineState, path.c_str(), 22);
    // Switched off right after the load, because the flag is shared and the other tests expect
    // level 0 only.
    engineState.mipmapTextures = false;
    GLint minFilter = 0, level1Width = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &level1Width);
    EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_LINEAR);
    // The level after a 16-pixel base is half as wide, which shows that the chain was really built
    // and not just the filter set.
    EXPECT_EQ(level1Width, 8);
}

TEST(TextureLoading, FilmScratchesAreLinearInSlot90000) {
    ASSERT_TRUE(OpenGl()) << "no GL window (run under xvfb-run)";
    WriteFile("textures/superfilm3.jpg", jpegtest::Encode(RedOverBlue(32, 16, 3), {}));
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    // The scratch loader takes no path and looks for its picture relative to the current
    // directory, so the test moves to where it wrote the file. It moves back before any check can
    // end the test.
    ASSERT_EQ(chdir(WorkDir().c_str()), 0);
    LoadFilmScratchTexture(&engineState);
    ASSERT_EQ(chdir(previous), 0);
    GLint bound = 0, minFilter = 0, magFilter = 0, width = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(GLuint(bound), engineState.textures[kFilmScratchSlot]);
    EXPECT_EQ(minFilter, GL_LINEAR);
    EXPECT_EQ(magFilter, GL_LINEAR);
    EXPECT_EQ(width, 32);
}

TEST(TextureLoading, DecodedAheadGivesTheSameTextures) {
    ASSERT_TRUE(OpenGl()) << "no GL window (run under xvfb-run)";
    const std::string colour =
        WriteFile("ahead-colour.jpg", jpegtest::Encode(RedOverBlue(13, 10, 3), {}));
    const std::string grey =
        WriteFile("ahead-grey.jpg", jpegtest::Encode(RedOverBlue(9, 6, 1), {}));
    const std::string other =
        WriteFile("not-ahead.jpg", jpegtest::Encode(RedOverBlue(5, 4, 3), {}));
    // The readback depends on the load having left its texture bound, so the two calls belong
    // together.
    auto loaded = [](const std::string& path, int slot) {
        LoadTextureFile(&engineState, path.c_str(), slot);
        int width = 0, height = 0;
        return BoundTextureRgb(&width, &height);
    };
    // These loads must come before DecodeTexturesAhead, so that the expected pixels come from the
    // ordinary path and the later loads are measured against it.
    const jpegtest::Bytes wantColour = loaded(colour, 30), wantGrey = loaded(grey, 31),
                          wantOther = loaded(other, 32);

    // Raw pointers into the strings above, which live until the test ends.
    const char* const files[] = {colour.c_str(), grey.c_str()};
    DecodeTexturesAhead(files, 2);
    // Out of order, one file twice (the font atlas is), and one that was not decoded ahead.
    EXPECT_EQ(loaded(grey, 33), wantGrey);
    EXPECT_EQ(loaded(colour, 34), wantColour);
    EXPECT_EQ(loaded(colour, 35), wantColour);
    EXPECT_EQ(loaded(other, 36), wantOther);
    ForgetTexturesDecodedAhead();
    // With the decoded pictures forgotten, the load has to go back to the file and still give the
    // same pixels.
    EXPECT_EQ(loaded(colour, 37), wantColour);
}

// The boxes are answered by a hook that prints what it was shown; the loader then ends the
// process, so these run as death tests (no GL is touched before the failure).
bool PrintBox(const char* text, const char* title, platform::MessageButtons buttons,
              platform::MessageIcon icon, platform::MessageAnswer* answer) {
    // The patterns in the death test match this layout literally: title, then text, then the two
    // flags. The text may itself contain a line break.
    std::fprintf(stderr, "box [%s] [%s] ok=%d info=%d\n", title, text,
                 buttons == platform::MessageButtons::Ok,
                 icon == platform::MessageIcon::Information);
    *answer = platform::MessageAnswer::Ok;
    return true;
}

TEST(TextureLoadingDeathTest, UnreadableFilesEndTheProgramWithABox) {
    // In this style each death test starts the test program anew and runs this body again up to
    // its own statement, so the files are rewritten each time and the setup must be repeatable.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string notJpeg = WriteFile("not-a-jpeg.jpg", jpegtest::Bytes(600, 'x'));
    std::string cmyk = WriteFile(
        "cmyk.jpg", jpegtest::StreamWriter()
                        .Soi()
                        .Sof(0xC0, 8, 8, {{1, 0x11, 0}, {2, 0x11, 0}, {3, 0x11, 0}, {4, 0x11, 0}})
                        .Eoi()
                        .bytes);
    // Cut inside the frame header.
    const jpegtest::Bytes whole = jpegtest::Encode(jpegtest::MakeTestImage(8, 8, 3), {});
    // Zero doubles as "not found yet", which works because a JPEG stream opens with its
    // start-of-image marker, so the frame header can't be at offset 0.
    size_t frame = 0;
    for (size_t i = 0; i + 1 < whole.size() && frame == 0; ++i)
        if (whole[i] == 0xFF && whole[i + 1] == 0xC0) frame = i;
    // Six bytes from the marker are the marker (2), the segment length (2), the precision (1) and
    // the first of the two height bytes, so the header breaks off in the middle of a field.
    std::string cut =
        WriteFile("header-cut.jpg", jpegtest::Bytes(whole.begin(), whole.begin() + frame + 6));
    std::string missing = WorkDir() + "/no-such-file.jpg";
    // The box names the file, then says why on the next line; decoded ahead, the same failure is
    // told when the texture is made.
    struct Case {
        const std::string& file;
        // Any folder may precede the file name. The cut file's error number is left open, while
        // its closing sentence about the early end is fixed.
        const char* box;  // the expected line on stderr, as a pattern
    } cases[] = {
        {missing,
         "box \\[Jpg\\] \\[[^]]*no-such-file.jpg\nNo such file or directory\\] ok=1 info=1"},
        {notJpeg,
         "box \\[Jpg !\\] \\[[^]]*not-a-jpeg.jpg\nerror -217: not a JPEG file \\(no "
         "start-of-image marker\\)\\] ok=1 info=1"},
        {cmyk,
         "box \\[Jpg !\\] \\[[^]]*cmyk.jpg\nerror -225: only greyscale and three-component "
         "colour images are supported\\] ok=1 info=1"},
        {cut,
         "box \\[Jpg !\\] \\[[^]]*header-cut.jpg\nerror -[0-9]+: [^]\n]*\nthe data ended early; "
         "the file is cut short\\] ok=1 info=1"},
    };
    auto load = [](const std::string& path) {
        // Installed inside the statement under test, so it takes effect in the child process that
        // is going to exit.
        platform::SetMessageBoxHook(PrintBox);
        LoadTextureFile(&engineState, path.c_str(), 23);
    };
    auto loadAhead = [&load](const std::string& path) {
        const char* const files[] = {path.c_str()};
        DecodeTexturesAhead(files, 1);
        load(path);
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(load(c.file), testing::ExitedWithCode(1), c.box);
        EXPECT_EXIT(loadAhead(c.file), testing::ExitedWithCode(1), c.box) << "decoded ahead";
    }
}

}  // namespace
