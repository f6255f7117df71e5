// The Win32 layer's message translation: what the window procedure hands to the show and what it
// answers itself.
#include "platform/win32/window_messages.h"

#include <gtest/gtest.h>

namespace {
using platform::MessageKind;
using platform::WindowMessage;

// One window message with the result expected from each of two functions: TranslateWindowMessage
// must give the kind and both values, and AnswersWindowMessage must give the last field.
struct MessageCase {
    const char* name;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    MessageKind kind;
    int64_t expectedW;
    int64_t expectedL;
    bool answered;  // 0 from the procedure instead of the default processing
};

// Only what the show needs gets through: a key keeps its code and loses its repeat and scan bits,
// and a press at (5, 6) loses its position. Activation passes on the minimised flag from the high
// word, so 0 does not mean inactive. Windows uses the low four bits of a system command itself, so
// they must be masked off before comparing. Mouse buttons are reported and still go to the default
// processing.
const MessageCase kCases[] = {
    {"escape down", WM_KEYDOWN, VK_ESCAPE, 0x00010001, MessageKind::KeyDown, 27, 0, true},
    {"escape up", WM_KEYUP, VK_ESCAPE, static_cast<LPARAM>(0xC0010001), MessageKind::KeyUp, 27, 0, true},
    {"letter A down", WM_KEYDOWN, 'A', 0x001E0001, MessageKind::KeyDown, 65, 0, true},
    {"UK hash key", WM_KEYDOWN, VK_OEM_7, 0, MessageKind::KeyDown, 222, 0, true},
    {"shift", WM_KEYDOWN, VK_SHIFT, 0, MessageKind::KeyDown, 16, 0, true},
    {"size 800x600", WM_SIZE, SIZE_RESTORED, MAKELPARAM(800, 600), MessageKind::Size, 800, 600, true},
    {"size to zero height", WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(0, 0), MessageKind::Size, 0, 0, true},
    {"activated", WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), 0, MessageKind::Activate, 0, 0, true},
    {"deactivated, not minimised", WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0,
     MessageKind::Activate, 0, 0, true},
    {"minimised", WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 1), 0, MessageKind::Activate, 1, 0, true},
    {"close", WM_CLOSE, 0, 0, MessageKind::Close, 0, 0, true},
    {"screen saver", WM_SYSCOMMAND, SC_SCREENSAVE, 0, MessageKind::ScreenSaver, 0, 0, true},
    {"monitor power off", WM_SYSCOMMAND, SC_MONITORPOWER, 2, MessageKind::ScreenSaver, 0, 0, true},
    {"screen saver, system bits set", WM_SYSCOMMAND, SC_SCREENSAVE | 0x3, 0,
     MessageKind::ScreenSaver, 0, 0, true},
    {"left press", WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 6), MessageKind::LeftButtonDown, 0, 0, false},
    {"left release", WM_LBUTTONUP, 0, 0, MessageKind::LeftButtonUp, 0, 0, false},
    {"right press", WM_RBUTTONDOWN, MK_RBUTTON, 0, MessageKind::RightButtonDown, 0, 0, false},
    {"right release", WM_RBUTTONUP, 0, 0, MessageKind::RightButtonUp, 0, 0, false},
};

TEST(WindowMessages, TranslatesWhatTheShowReactsTo) {
    for (const MessageCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // A fresh result for each case keeps values from the previous one from passing.
        WindowMessage out{};
        // An ASSERT, since the fields checked below mean nothing if the message was not
        // translated.
        ASSERT_TRUE(platform::TranslateWindowMessage(c.message, c.wParam, c.lParam, &out));
        EXPECT_EQ(out.kind, c.kind);
        EXPECT_EQ(out.wParam, c.expectedW);
        EXPECT_EQ(out.lParam, c.expectedL);
        EXPECT_EQ(platform::AnswersWindowMessage(c.message, c.wParam), c.answered);
    }
}

TEST(WindowMessages, LeavesEverythingElseToTheDefaultProcessing) {
    // The first two share WM_SYSCOMMAND with the screen saver, so the command must be checked as
    // well as the message. Answering SC_CLOSE would keep Windows from turning it into WM_CLOSE,
    // and the close button would do nothing.
    const struct {
        const char* name;
        UINT message;
        WPARAM wParam;
    } kOthers[] = {
        {"minimise command", WM_SYSCOMMAND, SC_MINIMIZE},
        {"close command", WM_SYSCOMMAND, SC_CLOSE},
        {"paint", WM_PAINT, 0},
        {"mouse move", WM_MOUSEMOVE, 0},
        {"character", WM_CHAR, 'a'},
        {"alt key", WM_SYSKEYDOWN, VK_MENU},
    };
    for (const auto& c : kOthers) {
        SCOPED_TRACE(c.name);
        WindowMessage out{};
        EXPECT_FALSE(platform::TranslateWindowMessage(c.message, c.wParam, 0, &out));
        EXPECT_FALSE(platform::AnswersWindowMessage(c.message, c.wParam));
    }
}
}  // namespace
