// Keys through the intro's own loop: SDL's key events, read by the loop pass with the rest of the
// window's messages, turned into the show's key state, seen by the frame the pass draws, and
// released after it.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "app/entry.h"
#include "app/window.h"
#include "runtime/build_settings.h"
#include "runtime/current_frame_input.h"
#include "runtime/window_input.h"

namespace {

class LoopKeysTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!std::getenv("DISPLAY")) return;
        const char* source = std::getenv("LF_SOURCE_DIR");
        ASSERT_EQ(chdir((std::string(source ? source : ".") + "/assets").c_str()), 0);
        settings.musicEnabled = false;
        frameInput.windowTopLeft = Vector3(0, 0, 0);
        frameInput.windowBottomRight = Vector3(320, 240, 0);
        SetHiddenWindow(true);  // nobody's keyboard reaches it: only the events sent here
        ready = OpenDemoWindow("loop keys test", 320, 240, 32, false);
    }
    static void TearDownTestSuite() {
        if (ready) CloseDemoWindow();
    }
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        ASSERT_TRUE(ready);
    }
    static void Send(Uint32 type, SDL_Scancode key) {
        SDL_Event event{};
        event.type = type;
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = key;
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }
    static bool ready;
};
bool LoopKeysTest::ready = false;

// A key pressed and released between two passes is held for the one frame the next pass draws
// and up after it; a held key stays down from pass to pass until its release comes.
TEST_F(LoopKeysTest, APressLastsOneFrameAndTheReleaseComesAfterIt) {
    struct Case {
        const char* what;
        const char* steps;  // d: Shift down, u: Shift up, p: one pass of the loop
        const char* held;   // windowInput.keyStates[Shift] after each pass, as 0 and 1
    } cases[] = {
        {"a tap between two passes", "dupp", "00"},
        {"pressed in one pass, released in the next", "dpupp", "100"},
        {"held over passes", "dpppupp", "11100"},
        {"tapped, then pressed again", "dudpupp", "100"},
        {"a release with no press", "upp", "00"},
    };
    for (const Case& c : cases) {
        std::memset(windowInput.keyStates, 0, sizeof windowInput.keyStates);
        std::string got;
        for (const char* s = c.steps; *s; ++s) {
            if (*s == 'd') Send(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT);
            if (*s == 'u') Send(SDL_KEYUP, SDL_SCANCODE_LSHIFT);
            if (*s == 'p') {
                int exitCode = -1;
                ASSERT_TRUE(RunLoopPass(&exitCode)) << c.what << ": the loop ended";
                got += windowInput.keyStates[16] ? '1' : '0';
            }
        }
        EXPECT_EQ(got, c.held) << c.what;
    }

    // A letter tapped between passes is typed by the next frame, once.
    std::memset(windowInput.keyStates, 0, sizeof windowInput.keyStates);
    Send(SDL_KEYDOWN, SDL_SCANCODE_A);
    Send(SDL_KEYUP, SDL_SCANCODE_A);
    int exitCode = -1;
    ASSERT_TRUE(RunLoopPass(&exitCode));
    EXPECT_EQ(frameInput.keyCode, 'a');
    EXPECT_EQ(windowInput.keyStates['A'], 0);
    ASSERT_TRUE(RunLoopPass(&exitCode));
    EXPECT_EQ(frameInput.keyCode, -1);
}

}  // namespace
