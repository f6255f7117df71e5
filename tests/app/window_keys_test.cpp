// Key messages against frames, through the window procedure: a key tapped between two frames
// is still seen by one.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/window.h"
#include "runtime/window_input.h"

namespace {
void Send(platform::MessageKind kind, int key) {
    WindowProcedure(platform::WindowMessage{kind, key, 0});
}
}  // namespace

// Key messages against frames: a press stays visible until one frame has seen it, whatever
// came after it in the same pass of the message loop; a held key is released at once.
TEST(KeyMessages, APressLastsUntilAFrameHasSeenIt) {
    struct Case {
        const char* what;
        const char* steps;  // d: key down, u: key up, f: a frame has looked at the keys
        const char* held;   // windowInput.keyStates[Escape] after each step, as 0 and 1
    } cases[] = {
        {"a tap between two frames", "duf", "110"},
        {"a tap over several passes", "dfuf", "1100"},
        {"held across frames, released", "dffu", "1110"},
        {"tapped twice before a frame", "duduf", "11110"},
        {"tapped, then held", "dudff", "11111"},
        {"a release with no press", "uf", "00"},
    };
    using platform::MessageKind;
    for (const Case& c : cases) {
        std::memset(windowInput.keyStates, 0, sizeof windowInput.keyStates);
        KeysSeenByFrame();
        std::string got;
        for (const char* s = c.steps; *s; ++s) {
            if (*s == 'd') Send(MessageKind::KeyDown, 27);
            if (*s == 'u') Send(MessageKind::KeyUp, 27);
            if (*s == 'f') KeysSeenByFrame();
            got += windowInput.keyStates[27] ? '1' : '0';
        }
        EXPECT_EQ(got, c.held) << c.what;
    }
    // A letter tapped between frames is typed once, then gone.
    std::memset(windowInput.keyStates, 0, sizeof windowInput.keyStates);
    Send(MessageKind::KeyDown, 65);
    Send(MessageKind::KeyUp, 65);
    EXPECT_EQ(TranslateKeys(windowInput.keyStates), 97);
    KeysSeenByFrame();
    EXPECT_EQ(TranslateKeys(windowInput.keyStates), -1);
    std::memset(windowInput.keyStates, 0, sizeof windowInput.keyStates);
}
