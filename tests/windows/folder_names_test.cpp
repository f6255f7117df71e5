// Folder names beyond the ANSI code page: the program carries every path in UTF-8 and must reach
// the same file through each of its ways into the file system (the files by name, the JPEG
// source, the music, the frame log), and the media lookup and the boxes that list folders must
// name them as they are.
#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cwchar>
#include <memory>
#include <string>
#include <thread>

#include "audio/music_player.h"
#include "image/jpeg_decoder.h"
#include "platform/media_folder.h"
#include "platform/platform.h"
#include "platform/win32/wide_names.h"
#include "render/engine_state.h"
#include "runtime/frame_log.h"

namespace {

using platform::Utf8FromWide;
using platform::WideFromUtf8;

// Accents of the ANSI code page, a script outside it, and spaces.
const char* const kFolderNames[] = {u8"Démo über", u8"Демо", u8"デモ の フォルダ"};

bool Exists(const std::string& path) {
    return GetFileAttributesW(WideFromUtf8(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// What the file holds, read through the wide call: the test's own way in.
std::string Contents(const std::string& path) {
    std::FILE* file = _wfopen(WideFromUtf8(path).c_str(), L"rb");
    if (!file) return "(cannot open)";
    std::string text;
    char buffer[256];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
    std::fclose(file);
    return text;
}

std::string CurrentFolder() {
    wchar_t folder[4096];
    const DWORD length = GetCurrentDirectoryW(4096, folder);
    return length > 0 && length < 4096 ? Utf8FromWide(folder, length) : std::string();
}

class FolderNamesTest : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH + 1];
        const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
        ASSERT_GT(length, 0u);
        ASSERT_LE(length, static_cast<DWORD>(MAX_PATH));
        root_ = Utf8FromWide(temp, length) + "lumenfair-folder-names-" +
                std::to_string(GetCurrentProcessId());
        ASSERT_TRUE(CreateDirectoryW(WideFromUtf8(root_).c_str(), nullptr)) << root_;
    }
    void TearDown() override {
        for (const char* name : kFolderNames) {
            const std::string folder = root_ + "\\" + name;
            for (const char* file :
                 {"written.txt", "renamed.txt", "picture.jpg", "music.ogg", "frames.log"})
                DeleteFileW(WideFromUtf8(folder + "\\" + file).c_str());
            RemoveDirectoryW(WideFromUtf8(folder).c_str());
        }
        RemoveDirectoryW(WideFromUtf8(root_).c_str());
    }
    // A folder under the scratch root, made through the wide call.
    std::string Folder(const char* name) {
        const std::string folder = root_ + "\\" + name;
        EXPECT_TRUE(CreateDirectoryW(WideFromUtf8(folder).c_str(), nullptr)) << folder;
        return folder;
    }
    std::string root_;
};

TEST_F(FolderNamesTest, EveryWayIntoTheFileSystemReachesTheNamedFile) {
    // The show's music, beside the build folder the test runs from.
    const std::string music =
        platform::ExecutableDirectory() + "\\..\\assets\\music\\Lumenfair05.ogg";
    ASSERT_TRUE(Exists(music)) << music;
    for (const char* name : kFolderNames) {
        SCOPED_TRACE(name);
        const std::string folder = Folder(name);

        // Written, renamed and read back by name.
        const std::string written = folder + "\\written.txt";
        std::FILE* file = platform::OpenFile(written.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fputs("Lumenfair", file);
        std::fclose(file);
        EXPECT_EQ(Contents(written), "Lumenfair");
        const std::string renamed = folder + "\\renamed.txt";
        EXPECT_TRUE(platform::RenameFile(written.c_str(), renamed.c_str()));
        EXPECT_FALSE(Exists(written));
        EXPECT_EQ(Contents(renamed), "Lumenfair");

        // Renamed onto a file that exists, which it replaces as rename does on POSIX; a name
        // that is gone fails and says so.
        const std::string picture = folder + "\\picture.jpg";
        std::FILE* stale = platform::OpenFile(picture.c_str(), "wb");
        ASSERT_NE(stale, nullptr);
        std::fputs("stale", stale);
        std::fclose(stale);
        ASSERT_TRUE(platform::RenameFile(renamed.c_str(), picture.c_str()));
        EXPECT_FALSE(Exists(renamed));
        errno = 0;
        EXPECT_FALSE(platform::RenameFile(renamed.c_str(), picture.c_str()));
        EXPECT_EQ(errno, ENOENT);

        // The JPEG decoder's source reads the bytes there.
        {
            JpegFileSource source;  // closed before the removal: Windows keeps open files
            EXPECT_TRUE(source.Open(picture.c_str()));
            uint8_t bytes[16] = {};
            bool ended = false;
            EXPECT_EQ(source.Read(bytes, sizeof bytes, ended), 9);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), 9), "Lumenfair");
        }
        EXPECT_TRUE(platform::RemoveFile(picture.c_str()));
        EXPECT_FALSE(Exists(picture));

        // The music player opens the track there.
        const std::string track = folder + "\\music.ogg";
        ASSERT_TRUE(CopyFileW(WideFromUtf8(music).c_str(), WideFromUtf8(track).c_str(), TRUE));
        MusicDriveManually(true);
        ASSERT_TRUE(MusicInit(kMusicRate));
        EXPECT_TRUE(MusicLoad(track.c_str()));
        MusicClose();
        MusicDriveManually(false);

        // The frame log is written there.
        const std::string log = folder + "\\frames.log";
        std::unique_ptr<EngineState> engine(new EngineState());
        OpenFrameLog(engine.get(), log.c_str(), 1.0);
        WriteFrameLog(engine.get());
        EXPECT_EQ(Contents(log).substr(0, 2), "10") << "ten slots in a second";
    }
}

TEST_F(FolderNamesTest, MediaNotFoundNamesTheWorkingAndProgramFoldersOnly) {
    // Neither the working directory nor the test's build folder holds the media: the note names
    // exactly those two, spelt as the system spells them, and no Unix install layout.
    const std::string previous = CurrentFolder();
    for (const char* name : kFolderNames) {
        SCOPED_TRACE(name);
        const std::string folder = Folder(name);
        ASSERT_TRUE(SetCurrentDirectoryW(WideFromUtf8(folder).c_str()));
        const std::string working = CurrentFolder();
        EXPECT_EQ(EnterMediaFolder(), "");
        EXPECT_EQ(CurrentFolder(), working) << "the working directory stays";
        EXPECT_EQ(MediaNotFoundNote(),
                  "\n\nThe music and pictures of the show are in none of these folders:\n" +
                      working + "\n" + platform::ExecutableDirectory());
    }
    ASSERT_TRUE(SetCurrentDirectoryW(WideFromUtf8(previous).c_str()));
}

struct BoxSearch {
    const wchar_t* caption;
    HWND found;
};

// Enumeration callbacks are stdcall on 32-bit Windows, which a lambda cannot be converted to.
BOOL CALLBACK MatchBox(HWND window, LPARAM data) {
    BoxSearch& s = *reinterpret_cast<BoxSearch*>(data);
    wchar_t className[16] = {}, title[64] = {};
    GetClassNameW(window, className, 16);
    GetWindowTextW(window, title, 64);
    if (std::wcscmp(className, L"#32770") != 0 || std::wcscmp(title, s.caption) != 0) return TRUE;
    s.found = window;
    return FALSE;
}

// The message box (a dialog of class #32770) with this caption that `thread` shows, or null.
// Only that: the thread may own other windows, which must not be mistaken for it.
HWND BoxOfThread(DWORD thread, const wchar_t* caption) {
    BoxSearch search{caption, nullptr};
    EnumThreadWindows(thread, MatchBox, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

TEST(FolderNamesInBoxes, AUtf8TextIsShownAsTheSystemSpellsIt) {
    // A box that lists a folder shows its name as the ANSI code page spells it (what it cannot
    // spell becomes a question mark), not its UTF-8 bytes read as that code page.
    const std::wstring name = L"D\u00e9mo \u00fcber \u0414\u0435\u043c\u043e";
    char ansi[64] = {};
    wchar_t expected[64] = {};
    ASSERT_GT(WideCharToMultiByte(CP_ACP, 0, name.c_str(), -1, ansi, sizeof ansi, nullptr, nullptr),
              0);
    ASSERT_GT(MultiByteToWideChar(CP_ACP, 0, ansi, -1, expected, 64), 0);

    platform::SetMessageBoxHook(nullptr);
    const DWORD asking = GetCurrentThreadId();
    std::wstring shown;
    std::thread reader([&] {
        // The box's text is its static control 0xFFFF, filled once the box has been laid out. The
        // box is closed whatever was read, again until it has gone: the asking thread waits in it.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            const HWND box = BoxOfThread(asking, L"Lumenfair");
            if (!box && (!shown.empty() || std::chrono::steady_clock::now() >= end)) return;
            if (box) {
                wchar_t text[64] = {};
                if (GetDlgItemTextW(box, 0xFFFF, text, 64) > 0 ||
                    std::chrono::steady_clock::now() >= end) {
                    if (shown.empty()) shown = text[0] ? text : L"(nothing read)";
                    PostMessageW(box, WM_COMMAND, IDOK, 0);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const platform::MessageAnswer answer =
        platform::ShowMessageBox(Utf8FromWide(name).c_str(), "Lumenfair",
                                 platform::MessageButtons::Ok, platform::MessageIcon::Information);
    reader.join();
    EXPECT_EQ(answer, platform::MessageAnswer::Ok);
    EXPECT_EQ(shown, std::wstring(expected));
}

}  // namespace
