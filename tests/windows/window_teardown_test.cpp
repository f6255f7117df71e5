// The window on Win32: its class shows the program's own icon, and in the teardown each release
// that the system refuses is named in a box of its own while the teardown goes on.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "app/window.h"
#include "platform/media_folder.h"
#include "platform/platform.h"
#include "runtime/build_settings.h"
#include "runtime/current_frame_input.h"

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

TEST(WindowClass, ShowsTheProgramsOwnIcon) {
    ASSERT_TRUE(platform::SetPixelFormat({32, 24, 8, true}));
    ASSERT_TRUE(platform::CreateAppWindow("icon test", 64, 64, false, true));
    const HWND window = FindWindowA("OpenGL", "icon test");
    ASSERT_NE(window, nullptr);
    const HICON logo = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(1));
    ASSERT_NE(logo, nullptr) << "the program carries no icon";
    EXPECT_EQ(reinterpret_cast<HICON>(GetClassLongPtrA(window, GCLP_HICON)), logo);
    EXPECT_TRUE(platform::ReleaseWindowDC());
    EXPECT_TRUE(platform::DestroyAppWindow());
    EXPECT_TRUE(platform::UnregisterWindowClass());
}

}  // namespace
