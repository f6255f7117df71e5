// Finding the media: which folder wins for each layout a program can be started from, what was
// tried when none holds them, and what a process that found nothing tells the user.
#include "platform/media_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class MediaFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("media-folder-test-" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
        root = fs::canonical(root);
    }
    void TearDown() override { fs::remove_all(root); }

    // A folder holding every media file (or every one but `missing`).
    std::string Media(const std::string& relative, const char* missing = nullptr) {
        const fs::path folder = root / relative;
        for (int i = 0; i < kMediaFileCount; ++i) {
            if (missing && std::string(kMediaFiles[i]) == missing) continue;
            fs::create_directories((folder / kMediaFiles[i]).parent_path());
            std::ofstream(folder / kMediaFiles[i]) << "x";
        }
        return folder.string();
    }
    std::string Folder(const std::string& relative) {
        fs::create_directories(root / relative);
        return (root / relative).string();
    }
    // A build folder configured from the source tree at `source`, as CMake leaves it.
    std::string BuildTree(const std::string& relative, const std::string& source) {
        const std::string folder = Folder(relative);
        std::ofstream(fs::path(folder) / "CMakeCache.txt")
            << "# This is the CMakeCache file.\nCMAKE_BUILD_TYPE:STRING=RelWithDebInfo\n"
            << "CMAKE_HOME_DIRECTORY:INTERNAL=" << source << "\n";
        return folder;
    }
    std::string At(const std::string& relative) const { return (root / relative).string(); }

    fs::path root;
};

TEST_F(MediaFolderTest, EachLayoutFindsItsFolderInOrder) {
    // Layouts are built in separate subtrees so that they do not see each other.
    struct Case {
        const char* name;
        std::string workingDir, programDir, expected;
    };
    std::vector<Case> cases;
    {
        const std::string here = Media("cwd/here");
        const std::string program = Media("cwd/program");
        cases.push_back({"working directory first", here, program, here});
    }
    {
        const std::string program = Media("beside/program");
        cases.push_back({"beside the program", Folder("beside/elsewhere"), program, program});
    }
    {
        Media("tree/source/assets");
        const std::string build = BuildTree("tree/source/build", At("tree/source"));
        cases.push_back({"build tree", Folder("tree/elsewhere"), build, At("tree/source/assets")});
    }
    {
        Media("prefix/share/lumenfair");
        cases.push_back({"install prefix", Folder("prefix-user"), Folder("prefix/bin"),
                         At("prefix/share/lumenfair")});
    }
    {
        // A build tree's assets come before an install prefix around it.
        Media("both/share/lumenfair");
        Media("both/source/assets");
        const std::string build = BuildTree("both/bin", At("both/source"));
        cases.push_back(
            {"build tree before prefix", Folder("both-user"), build, At("both/source/assets")});
    }
    {
        // A folder missing one file is passed over for one that holds them all.
        const std::string partial = Media("partial/here", "textures/font1.ini");
        Media("partial/share/lumenfair");
        cases.push_back({"incomplete folder skipped", partial, Folder("partial/bin"),
                         At("partial/share/lumenfair")});
    }
    for (const Case& c : cases) {
        const MediaSearch search =
            SearchMediaFolders(c.workingDir, c.programDir, MediaLayout::Unix);
        EXPECT_EQ(search.found, c.expected) << c.name;
        ASSERT_FALSE(search.tried.empty()) << c.name;
        EXPECT_EQ(search.tried.back(), c.expected) << c.name << ": the search goes on after";
    }
}

TEST_F(MediaFolderTest, NothingFoundListsEveryFolderTriedOnce) {
    Media("source/assets", "music/Lumenfair05.ogg");
    const std::string build = BuildTree("source/build", At("source"));
    const std::string user = Folder("user");
    MediaSearch search = SearchMediaFolders(user, build, MediaLayout::Unix);
    EXPECT_TRUE(search.found.empty());
    const std::vector<std::string> expected{user, build, At("source/assets"),
                                            At("source/share/lumenfair")};
    EXPECT_EQ(search.tried, expected) << "plain absolute names, in search order";

    // Started inside its own folder: that folder is named once.
    search = SearchMediaFolders(build, build, MediaLayout::Unix);
    EXPECT_EQ(search.tried.size(), 3u);
    EXPECT_EQ(search.tried.front(), build);

    // The program's folder unknown: only the working directory.
    search = SearchMediaFolders(user, "", MediaLayout::Unix);
    EXPECT_EQ(search.tried, std::vector<std::string>{user});
}

TEST_F(MediaFolderTest, ProgramFolderLayoutLooksOnlyHereAndBesideTheProgram) {
    // A build tree's source and a prefix around the program hold the media, but a program laid
    // out on its own (Windows) neither looks there nor names them.
    Media("source/assets");
    Media("source/share/lumenfair");
    const std::string build = BuildTree("source/build", At("source"));
    const std::string user = Folder("user");
    const MediaSearch search = SearchMediaFolders(user, build, MediaLayout::ProgramFolder);
    EXPECT_TRUE(search.found.empty());
    EXPECT_EQ(search.tried, (std::vector<std::string>{user, build}));
}

TEST_F(MediaFolderTest, EnterMediaFolderMakesTheFoundFolderCurrent) {
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);

    // The test program lives in a build folder whose source tree holds the media.
    ASSERT_EQ(chdir(Folder("unrelated").c_str()), 0);
    const std::string entered = EnterMediaFolder();
    char now[4096];
    ASSERT_NE(getcwd(now, sizeof now), nullptr);
    EXPECT_FALSE(entered.empty());
    EXPECT_EQ(entered, std::string(now));
    EXPECT_TRUE(HoldsMedia("."));
    EXPECT_EQ(MediaNotFoundNote(), "");

    ASSERT_EQ(chdir(previous), 0);
}

}  // namespace
