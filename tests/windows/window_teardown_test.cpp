// The window's teardown on Win32: each release that the system refuses is named in a box of its
// own, and the teardown goes on to the next step.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "app/window.h"
#include "platform/media_folder.h"
#include "platform/platform.h"
#include "runtime/build_settings.h"
#include "runtime/frame_input.h"

namespace {

std::vector<std::string> boxes;  // "title: text" of every box, in order

bool RecordBox(const char* text, const char* title, platform::MessageButtons, platform::MessageIcon,
               platform::MessageAnswer* answer) {
    boxes.push_back(std::string(title) + ": " + text);
    *answer = platform::MessageAnswer::Ok;
    return true;
}

TEST(WindowTeardown, EachRefusedReleaseShowsItsOwnBox) {
    wchar_t previous[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, previous), 0u);
    // The Windows tests run from the source tree, whose assets/ holds the media.
    ASSERT_TRUE(SetCurrentDirectoryW(L"assets"));
    ASSERT_TRUE(HoldsMedia("."));
    settings.musicEnabled = false;
    frameInput.windowTopLeft = Vector3(0, 0, 0);
    frameInput.windowBottomRight = Vector3(800, 600, 0);
    platform::SetMessageBoxHook(RecordBox);
    SetHiddenWindow(true);
    ASSERT_TRUE(OpenDemoWindow(kWindowTitle, 800, 600, 32, false));
    const HWND window = FindWindowA("OpenGL", kWindowTitle);
    ASSERT_NE(window, nullptr);

    // Another window of the class keeps it registered; the show's window, destroyed behind the
    // program's back, takes its device context with it.
    const HWND other = CreateWindowExA(0, "OpenGL", "other", 0, 0, 0, 1, 1, HWND_MESSAGE, nullptr,
                                       GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(DestroyWindow(window));
    boxes.clear();
    CloseDemoWindow();
    EXPECT_EQ(boxes, (std::vector<std::string>{"SHUTDOWN ERROR: Release Device Context Failed.",
                                               "SHUTDOWN ERROR: Could Not Release hWnd.",
                                               "SHUTDOWN ERROR: Could Not Unregister Class."}));
    EXPECT_FALSE(IsWindowOpenForTest());

    DestroyWindow(other);
    EXPECT_TRUE(UnregisterClassA("OpenGL", GetModuleHandleA(nullptr)));
    platform::SetMessageBoxHook(nullptr);
    SetCurrentDirectoryW(previous);
}

}  // namespace
