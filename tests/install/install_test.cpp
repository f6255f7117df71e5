// Installing: the tree `cmake --install` lays out, the programs run from it and from unrelated
// folders, and the .deb and .tar.gz CPack makes of it (installed into a throw-away root with
// dpkg, run, removed).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/intro_driver.h"

namespace fs = std::filesystem;

namespace {
using namespace introtest;

// A path that cannot be opened gives an empty string, just as an empty file does, so callers that
// need content check for it.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Result {
    // Stays -1 when the command did not end by itself with an exit code, for example when a signal
    // killed the shell.
    int code = -1;
    std::string out, err;
};

// Runs a shell command inside `workingDir` with no display unless `withDisplay`.
Result Shell(const std::string& command, const fs::path& workingDir, bool withDisplay = false) {
    // The process id keeps two test programs running at once apart. Within one program each call
    // reuses the same two names, so calls must not overlap.
    const fs::path out =
        fs::temp_directory_path() / ("install-test-out-" + std::to_string(getpid()));
    const fs::path err =
        fs::temp_directory_path() / ("install-test-err-" + std::to_string(getpid()));
    // Both the folder and the command are wrapped in single quotes, so neither may contain one.
    // With `&&`, a folder that cannot be entered gives a non-zero code and the command does not
    // run somewhere else instead.
    std::string line = "cd '" + workingDir.string() + "' && ";
    if (!withDisplay) line += "env -u DISPLAY -u WAYLAND_DISPLAY ";
    // The audio setting works in both forms of the line: `env` takes it as an argument, and
    // without `env` the shell takes it as a prefix assignment. The redirections stand outside the
    // quotes, so they catch what the whole inner command prints. A command still running after 300
    // seconds is stopped, and `timeout` then reports code 124.
    line += "SDL_AUDIODRIVER=dummy timeout 300 sh -c '" + command + "' >" + out.string() + " 2>" +
            err.string();
    const int status = std::system(line.c_str());
    Result result;
    // `std::system` returns a wait status, not the exit code: a command that exits with 3
    // typically gives 768 here, and `WEXITSTATUS` turns that back into 3.
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = ReadAll(out);
    result.err = ReadAll(err);
    // Removed after reading, so output of this call cannot be taken for that of a later one whose
    // command never started.
    fs::remove(out);
    fs::remove(err);
    return result;
}

// Asks the shell to look the name up without running the tool. The name goes in unquoted, so it
// must be a plain word.
bool HaveCommand(const char* name) {
    return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

std::string BuildDir() {
    return Env("LF_BUILD_DIR", "build");
}

// Every file an installation holds, relative to its prefix.
const std::vector<std::string> kInstalledFiles = {
    "bin/lumenfair",
    "bin/lumenfair-capture",
    "bin/lumenfair-jpeg",
    "bin/lumenfair-3ds",
    "share/lumenfair/music/Lumenfair05.ogg",
    "share/lumenfair/textures/superfilm3.jpg",
    "share/lumenfair/textures/font1l.jpg",
    "share/lumenfair/textures/canopy.jpg",
    "share/lumenfair/textures/font1.ini",
    "share/lumenfair/textures/lumenfair.jpg",
    "share/applications/" LF_APP_ID ".desktop",
    "share/metainfo/" LF_APP_ID ".metainfo.xml",
    "share/icons/hicolor/16x16/apps/lumenfair.png",
    "share/icons/hicolor/24x24/apps/lumenfair.png",
    "share/icons/hicolor/32x32/apps/lumenfair.png",
    "share/icons/hicolor/48x48/apps/lumenfair.png",
    "share/icons/hicolor/64x64/apps/lumenfair.png",
    "share/icons/hicolor/128x128/apps/lumenfair.png",
    "share/icons/hicolor/256x256/apps/lumenfair.png",
    "share/icons/hicolor/scalable/apps/lumenfair.svg",
    "share/man/man6/lumenfair.6.gz",
    "share/man/man1/lumenfair-capture.1.gz",
    "share/man/man1/lumenfair-jpeg.1.gz",
    "share/man/man1/lumenfair-3ds.1.gz",
    "share/doc/lumenfair/copyright",
    "share/doc/lumenfair/changelog.gz",
    "share/doc/lumenfair/lumenfair.nfo",
    "share/doc/lumenfair/file_id.diz",
};

// Collects paths relative to `root` and leaves folders out, so an empty folder goes unnoticed.
// Callers compare the result as a whole set: a stray file fails a test just as a missing one does.
// A `root` that does not exist makes the iterator throw.
std::set<std::string> FilesUnder(const fs::path& root) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_directory()) files.insert(fs::relative(entry.path(), root).string());
    }
    return files;
}

// Gives a test an empty scratch tree, the display if one can be opened, and helpers that install
// the build and run a capture. Tests that cannot do without a display check `display` themselves;
// the package tests leave out just their playing steps.
class InstallTest : public IntroDisplayTest {
protected:
    void SetUp() override {
        scratch = fs::temp_directory_path() / ("install-test-" + std::to_string(getpid()));
        // Tests in one process share this path, and a failed test leaves its folder behind, so it
        // is cleared before use. The next test in the same process therefore also wipes what a
        // failed one kept.
        fs::remove_all(scratch);
        fs::create_directories(scratch / "user");
        // The display is needed only where the programs play; SetUp skips nothing here.
        display = OpenDisplay();
        // Xlib's default handler ends the process on a protocol error, which a window closing
        // while it is being queried can cause. This one ignores the error and lets the test go on
        // to its own checks.
        if (display) XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        assets = SourceAssets();
    }
    void TearDown() override {
        // After a failure the folder stays, so the installed tree or the packages can be looked
        // at.
        if (!HasFailure()) fs::remove_all(scratch);
        IntroDisplayTest::TearDown();
    }
    // Installs the build into a fresh prefix under the scratch folder.
    fs::path Install(const std::string& name) {
        const fs::path prefix = scratch / name;
        // Starts in the test's current folder, where a relative `BuildDir()` still resolves.
        // `--prefix` overrides the prefix chosen when the build was configured, so nothing is
        // written to the real one.
        const Result r = Shell("cmake --install " + BuildDir() + " --prefix " + prefix.string(),
                               fs::current_path());
        // An `ASSERT_` macro cannot be used in a function that returns a value, so a failed
        // install is recorded here and the caller carries on with whatever the prefix holds.
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        return prefix;
    }
    // A short capture with the given capture program, started from `workingDir`.
    Result Capture(const fs::path& program, const fs::path& workingDir) {
        // Keeps the display variables, unlike the other commands run through `Shell`, so callers
        // check `display` first.
        return Shell(program.string() + " --to 0.05", workingDir, true);
    }

    // Root of all a test writes. Its `user` folder stays apart from the installed trees and holds
    // no media, so a program started there cannot find the media through its working folder.
    fs::path scratch;
};

// Compares the whole tree with the list first, then checks content by kind. The kind is chosen
// from the path and the first match wins, so the order of the branches matters.
TEST_F(InstallTest, EveryFileInItsPlace) {
    const fs::path prefix = Install("prefix");
    const std::set<std::string> expected(kInstalledFiles.begin(), kInstalledFiles.end());
    EXPECT_EQ(FilesUnder(prefix), expected);

    for (const std::string& name : kInstalledFiles) {
        SCOPED_TRACE(name);
        const fs::path path = prefix / name;
        const std::string bytes = ReadAll(path);
        // Ends the test at the first empty file, since the checks below index into the bytes.
        ASSERT_FALSE(bytes.empty());
        struct stat info {};
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        // `rfind` with position 0 can match at the very start alone, which makes it a "starts
        // with" test.
        if (name.rfind("bin/", 0) == 0) {
            // The mask keeps the nine permission bits and drops the file type that `st_mode` also
            // carries.
            EXPECT_EQ(info.st_mode & 0777, 0755u);
            // The literal is split because a hex escape takes as many hex digits as follow: in one
            // piece, the E of ELF would become part of the number.
            EXPECT_EQ(bytes.compare(0, 4,
                                    "\x7f"
                                    "ELF"),
                      0);
            // Programs are done here; whatever gets past this line is data and must have mode
            // 0644.
            continue;
        }
        EXPECT_EQ(info.st_mode & 0777, 0644u);
        if (name.rfind("share/lumenfair/", 0) == 0) {
            // "share/lumenfair/" is 16 characters long, so "share/lumenfair/textures/font1.ini"
            // becomes "textures/font1.ini", its place in the source assets.
            EXPECT_EQ(bytes, ReadAll(fs::path(assets) / name.substr(16)))
                << "not the committed file";
        } else if (name.size() > 3 && name.compare(name.size() - 3, 3, ".gz") == 0) {
            // gzip -9n: no file name, no time stamp, so the package builds byte for byte.
            ASSERT_GE(bytes.size(), 10u);
            EXPECT_EQ(bytes.compare(0, 2, "\x1f\x8b"), 0);
            // Byte 3 of a gzip header holds the flags, and bit 0x08 says that the original file
            // name follows.
            EXPECT_EQ(bytes[3] & 0x08, 0) << "a file name is stored";
            // Bytes 4 to 7 are the time stamp. The zeros are built as a `std::string` with a
            // length, because a literal of zero bytes would be read as an empty C string.
            EXPECT_EQ(bytes.compare(4, 4, std::string(4, '\0')), 0) << "a time stamp is stored";
            const Result text = Shell("gzip -dc " + path.string(), scratch);
            ASSERT_EQ(text.code, 0);
            if (name.find("/man") != std::string::npos) {
                // Dropping ".gz" from "lumenfair-capture.1.gz" leaves "lumenfair-capture.1", which
                // splits at the last dot into title and section. With capitals and the hyphen
                // escaped for roff, the page must begin with ".TH LUMENFAIR\-CAPTURE 1".
                const std::string page = fs::path(name).stem().string();  // lumenfair.6
                const std::string title = page.substr(0, page.rfind('.'));
                std::string upper;
                for (char c : title)
                    upper += c == '-' ? std::string("\\-") : std::string(1, char(toupper(c)));
                EXPECT_EQ(
                    text.out.rfind(".TH " + upper + " " + page.substr(page.rfind('.') + 1), 0), 0u)
                    << text.out.substr(0, 80);
                // A placeholder still in the text means the page was installed without its version
                // filled in.
                EXPECT_EQ(text.out.find("@PROJECT_VERSION@"), std::string::npos);
            } else {
                // The changelog is the one .gz in the list that is not a manual page. Its first
                // entry must carry the expected version.
                EXPECT_EQ(text.out.rfind("lumenfair (" LF_EXPECTED_VERSION ")", 0), 0u);
            }
        } else if (name.find("/scalable/") != std::string::npos) {
            // This branch stands before the one for "/icons/", because the scalable icon lies
            // below that folder too and would otherwise be checked as a PNG.
            EXPECT_NE(bytes.find("<svg "), std::string::npos);
            EXPECT_NE(bytes.find("viewBox="), std::string::npos) << "does not scale";
        } else if (name.find("/icons/") != std::string::npos) {
            // PNG signature, then the IHDR chunk: width and height big-endian at 16 and 20.
            ASSERT_GE(bytes.size(), 24u);
            EXPECT_EQ(bytes.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
            // `stoi` stops at the first character that is no digit, so
            // "128x128/apps/lumenfair.png" gives 128.
            const int size = std::stoi(name.substr(name.find("hicolor/") + 8));
            // Each byte goes through `uint8_t` first, since a signed `char` of 0x80 or more would
            // spread its sign over the higher bytes. The bytes 0, 0, 1, 0 give 256.
            auto be32 = [&](size_t at) {
                return (uint32_t(uint8_t(bytes[at])) << 24) |
                       (uint32_t(uint8_t(bytes[at + 1])) << 16) |
                       (uint32_t(uint8_t(bytes[at + 2])) << 8) | uint32_t(uint8_t(bytes[at + 3]));
            };
            EXPECT_EQ(be32(16), uint32_t(size));
            EXPECT_EQ(be32(20), uint32_t(size));
        } else if (name.find(".desktop") != std::string::npos) {
            // The line breaks at both ends pin a whole line, so "Exec=lumenfair" followed by
            // arguments would fail. "Categories=" has no closing break and accepts any value.
            for (const char* line :
                 {"[Desktop Entry]\n", "\nType=Application\n", "\nExec=lumenfair\n",
                  "\nIcon=lumenfair\n", "\nTerminal=false\n", "\nCategories=",
                  "\nStartupWMClass=" LF_WINDOW_CLASS "\n", "\nSingleMainWindow=true\n"})
                EXPECT_NE(bytes.find(line), std::string::npos) << line;
        }
    }
}

// What a software centre, a menu and a release's readers are told: the validators' verdict, and
// the same facts of the party and the release in each text.
TEST_F(InstallTest, MetadataValidatesAndAgrees) {
    // Validators judge the installed copies, not the sources, so text filled in by the build is
    // covered as well.
    const fs::path prefix = Install("prefix");
    const fs::path metainfo = prefix / "share/metainfo/" LF_APP_ID ".metainfo.xml";
    const fs::path desktop = prefix / "share/applications/" LF_APP_ID ".desktop";
    if (HaveCommand("appstreamcli")) {
        const Result r = Shell("appstreamcli validate --no-net " + metainfo.string(), scratch);
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        // Warnings are looked for in the output, so they fail the test whatever the exit code
        // says.
        EXPECT_EQ(r.out.find("W: "), std::string::npos) << r.out;
    } else {
        // A missing validator counts as a failure, not a skip, but the checks after it still run.
        ADD_FAILURE() << "appstreamcli missing (scripts/deps.sh test)";
    }
    if (HaveCommand("desktop-file-validate")) {
        // SingleMainWindow came with version 1.5 of the desktop entry format; a validator that
        // knows only 1.4 calls it an unknown key, and may say nothing else.
        const Result r = Shell("desktop-file-validate " + desktop.string(), scratch);
        // The exit code is left aside because the one tolerated complaint may change it. What
        // decides is the output: any other line, on either stream, is a failure.
        std::istringstream lines(r.out + r.err);
        for (std::string line; std::getline(lines, line);)
            if (line.find("\"SingleMainWindow\"") == std::string::npos) ADD_FAILURE() << line;
    } else {
        ADD_FAILURE() << "desktop-file-validate missing (scripts/deps.sh test)";
    }

    const std::string info = ReadAll(prefix / "share/doc/lumenfair/lumenfair.nfo");
    const std::string diz = ReadAll(prefix / "share/doc/lumenfair/file_id.diz");
    const std::string meta = ReadAll(metainfo);
    EXPECT_NE(meta.find("<id>" LF_APP_ID "</id>"), std::string::npos);
    EXPECT_NE(meta.find("<launchable type=\"desktop-id\">" LF_APP_ID ".desktop</launchable>"),
              std::string::npos);
    // The newest release first, as software centres read it.
    EXPECT_NE(meta.find("<release "), std::string::npos);
    // Equal positions mean that the first release entry is the expected version. If neither text
    // were there, both searches would give `npos` and agree, which is why an entry is required
    // first. The space after "<release" keeps the enclosing "<releases>" from matching.
    EXPECT_EQ(meta.find("<release version=\"" LF_EXPECTED_VERSION "\""), meta.find("<release "));
    // One fact in the wording of each of the three texts, which phrase and shorten it differently.
    struct Fact {
        const char* what;
        const char* inInfo;
        const char* inDiz;
        const char* inMeta;
    };
    // Matches are exact, white space included: the place in the metainfo spans a line break and
    // six spaces, so wrapping that paragraph anew means changing this entry too.
    const Fact facts[] = {
        {"the version", "version " LF_EXPECTED_VERSION, "version " LF_EXPECTED_VERSION,
         "version=\"" LF_EXPECTED_VERSION "\""},
        {"the makers", "Tarnel / Kestrine", "Tarnel / Kestrine", "Tarnel / Kestrine"},
        {"the days", "22, 23, 24 of April", "22-24 April", "22, 23 and 24 of April"},
        {"the place", "Vellmoor Technical University campus, Port Ardent, Calvessa",
         "University campus, Port Ardent, Calvessa", "Vellmoor\n      Technical University"},
        {"the site", "www.lumenfair.example", "www.lumenfair.example",
         "https://www.lumenfair.example/"},
    };
    for (const Fact& fact : facts) {
        EXPECT_NE(info.find(fact.inInfo), std::string::npos) << fact.what << " in the .nfo";
        EXPECT_NE(diz.find(fact.inDiz), std::string::npos) << fact.what << " in file_id.diz";
        EXPECT_NE(meta.find(fact.inMeta), std::string::npos) << fact.what << " in the metainfo";
    }
    // file_id.diz as an upload board shows it: at most 10 lines of at most 45 plain characters.
    std::istringstream lines(diz);
    int count = 0;
    // `getline` also returns a last line without a line break, so that one is counted and measured
    // like the rest.
    for (std::string line; std::getline(lines, line); ++count) {
        EXPECT_LE(line.size(), 45u) << line;
        // `unsigned char` keeps bytes above 127 from turning negative. Tabs and the carriage
        // return of a DOS line ending fail here as well.
        for (unsigned char c : line) EXPECT_TRUE(c >= 32 && c < 127) << line;
    }
    EXPECT_LE(count, 10);
}

TEST_F(InstallTest, InstalledProgramsFindTheMediaFromAnyFolder) {
    if (!display) GTEST_SKIP() << "no X display";
    const fs::path prefix = Install("prefix");
    const fs::path user = scratch / "user";

    const Result capture = Capture(prefix / "bin/lumenfair-capture", user);
    EXPECT_EQ(capture.code, 0) << capture.err;

    Intro intro;
    intro.Start(user.string(), {"--windowed"}, (prefix / "bin/lumenfair").string());
    const Window window = WaitForShowWindow();
    // Has to stop the test, since the frame check and the class query below need a real window.
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(WaitForShowFrames(window, 15)) << "the installed intro did not play";
    // The desktop entry's StartupWMClass is how a dock ties the window to the entry's icon.
    XClassHint hint{};
    ASSERT_NE(XGetClassHint(display, window, &hint), 0);
    EXPECT_STREQ(hint.res_class, LF_WINDOW_CLASS);
    // Xlib allocates both strings of the hint, and the caller has to free them one by one.
    XFree(hint.res_name);
    XFree(hint.res_class);
}

TEST_F(InstallTest, NothingFoundNamesTheFoldersTried) {
    if (!display) GTEST_SKIP() << "no X display";
    // The capture program shares the intro's lookup and prints its boxes on stderr.
    const fs::path bin = scratch / "alone" / "bin";
    fs::create_directories(bin);
    // Just the program is copied, so neither its own folder nor a `share/lumenfair` beside `bin`
    // can supply the media.
    fs::copy_file(fs::path(BuildDir()) / "lumenfair-capture", bin / "lumenfair-capture");
    // With links resolved, the expected names are real paths even where the temporary folder is
    // reached through a link.
    const fs::path user = fs::canonical(scratch / "user");
    const Result r = Capture(bin / "lumenfair-capture", user);
    EXPECT_EQ(r.code, 1);
    const fs::path alone = fs::canonical(scratch / "alone");
    // The message about the first picture, then every folder tried, in order.
    size_t at = r.err.find("textures/superfilm3.jpg");
    ASSERT_NE(at, std::string::npos) << r.err;
    at = r.err.find("none of these folders:", at);
    ASSERT_NE(at, std::string::npos) << r.err;
    // Each search starts at the previous match, so a folder named too early is not found. The
    // space in front pins the start of the path. After a miss `at` is `npos`, and the folders that
    // follow are then reported too.
    for (const fs::path& folder : {user, alone / "bin", alone / "share/lumenfair"}) {
        at = r.err.find(" " + folder.string(), at);
        EXPECT_NE(at, std::string::npos) << folder << " not named, or out of order:\n" << r.err;
    }
}

TEST_F(InstallTest, DebInstallsRunsAndRemovesInAThrowAwayRoot) {
    for (const char* tool : {"cpack", "dpkg", "dpkg-deb", "dpkg-shlibdeps"})
        if (!HaveCommand(tool)) GTEST_SKIP() << tool << " missing (scripts/deps.sh package)";
    const fs::path packages = scratch / "packages";
    Result r =
        Shell("cpack -G DEB --config " + BuildDir() + "/CPackConfig.cmake -B " + packages.string(),
              scratch);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const Result arch = Shell("dpkg --print-architecture", scratch);
    // Debian's naming is package, version, architecture. The output of dpkg is cut at its line
    // break, so on amd64 the name ends in "_amd64.deb".
    const fs::path deb = packages / ("lumenfair_" LF_EXPECTED_VERSION "_" +
                                     arch.out.substr(0, arch.out.find('\n')) + ".deb");
    ASSERT_TRUE(fs::exists(deb)) << r.out;

    // Dependencies: found by dpkg-shlibdeps (versioned), plus the GL library SDL opens itself.
    r = Shell("dpkg-deb -f " + deb.string() + " Depends", scratch);
    // The field is split at commas and the first word of each part is kept: "libc6 (>= 2.36),
    // libgl1" gives "libc6" and "libgl1". The word-wise read also drops the space after a comma.
    std::set<std::string> names;
    std::istringstream fields(r.out);
    for (std::string field; std::getline(fields, field, ',');) {
        std::istringstream words(field);
        std::string name;
        words >> name;
        names.insert(name);
    }
    for (const char* name : {"libc6", "libsdl2-2.0-0", "libvorbisfile3", "libfreetype6", "libgl1"})
        EXPECT_EQ(names.count(name), 1u) << name << " missing from " << r.out;
    EXPECT_NE(r.out.find("libc6 (>= "), std::string::npos) << "not from dpkg-shlibdeps: " << r.out;

    // Optional, unlike the tools asked for at the top: without lintian the test goes on.
    if (HaveCommand("lintian")) {
        r = Shell("lintian --fail-on error,warning " + deb.string(), scratch);
        EXPECT_EQ(r.code, 0) << "lintian finds errors or warnings:\n" << r.out << r.err;
    }

    // An empty root of its own: the files land there and nowhere else. Its package list is
    // empty, so dependencies are not checked here (apt's view of a clean system is, below).
    const fs::path root = scratch / "root";
    // dpkg expects its database folders and a status file below the root it is given. An empty
    // status file means that no package is installed.
    fs::create_directories(root / "var/lib/dpkg/info");
    fs::create_directories(root / "var/lib/dpkg/updates");
    std::ofstream(root / "var/lib/dpkg/status").close();
    // Shared by the install, purge and status calls, so all three work on the same root and
    // database. `--force-not-root` lets an ordinary user run them, and the log is sent away from
    // the system's own. The space at the end separates the action added later.
    const std::string dpkg = "dpkg --root=" + root.string() + " --log=/dev/null --force-not-root ";
    r = Shell(dpkg + "--force-depends -i " + deb.string(), scratch);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    // Package files land below /usr, while the list is relative to the prefix. This checks
    // presence alone, not that nothing extra was installed.
    for (const std::string& name : kInstalledFiles)
        EXPECT_TRUE(fs::exists(root / "usr" / name)) << name;

    // Runs without display variables, so asking for the version must work on a machine with no
    // screen.
    r = Shell((root / "usr/bin/lumenfair").string() + " --version", scratch / "user");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "lumenfair " LF_EXPECTED_VERSION "\n");
    if (display) {
        // From a home-like folder the installed capture plays from <root>/usr/share/lumenfair.
        r = Capture(root / "usr/bin/lumenfair-capture", scratch / "user");
        EXPECT_EQ(r.code, 0) << r.err;
    }

    // apt's view of a system with nothing installed: what `apt-get install ./lumenfair_*.deb`
    // brings to a clean Debian. Needs only the package lists (apt-get update), no network.
    if (HaveCommand("apt-get") &&
        Shell("ls /var/lib/apt/lists | grep -q _Packages", scratch).code == 0) {
        std::ofstream(scratch / "empty-status").close();
        // `-s` only simulates and prints a "Conf" line for each package it would set up. The
        // status file named here replaces the system's own, so packages already on this machine do
        // not hide a missing dependency.
        r = Shell("apt-get install -s -o Dir::State::status=" +
                      (scratch / "empty-status").string() + " " + deb.string(),
                  scratch);
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        // The show needs a GL driver and a font, which come through the libraries' packages.
        for (const char* package : {"Conf lumenfair ", "Conf libgl1-mesa-dri ",
                                    "Conf libsdl2-2.0-0 ", "Conf fonts-dejavu-core "})
            EXPECT_NE(r.out.find(package), std::string::npos) << package;
    }

    // Purging also drops configuration files and the package's entry, which a plain removal can
    // leave behind. No other package lives in this root, so /usr itself must go too.
    r = Shell(dpkg + "-P lumenfair", scratch);
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_FALSE(fs::exists(root / "usr")) << "files or folders left after removal";
    r = Shell(dpkg + "-s lumenfair", scratch);
    EXPECT_NE(r.code, 0) << "still registered";
}

// Unlike the .deb, the archive has no /usr level: its single top folder, named like the archive,
// is itself the prefix and must match the same list as a plain install.
TEST_F(InstallTest, TarballUnpacksAndRunsAnywhere) {
    if (!HaveCommand("cpack")) GTEST_SKIP() << "cpack missing";
    const fs::path packages = scratch / "packages";
    Result r =
        Shell("cpack -G TGZ --config " + BuildDir() + "/CPackConfig.cmake -B " + packages.string(),
              scratch);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::string top = "lumenfair-" LF_EXPECTED_VERSION "-linux-x86_64";
    const fs::path tarball = packages / (top + ".tar.gz");
    ASSERT_TRUE(fs::exists(tarball)) << r.out;
    const fs::path unpacked = scratch / "unpacked";
    fs::create_directories(unpacked);
    // tar unpacks into its working folder, hence `unpacked` as the place to run it.
    r = Shell("tar -xzf " + tarball.string(), unpacked);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::set<std::string> expected(kInstalledFiles.begin(), kInstalledFiles.end());
    EXPECT_EQ(FilesUnder(unpacked / top), expected);
    r = Shell((unpacked / top / "bin/lumenfair").string() + " --version", scratch / "user");
    // A program that failed to start would print nothing here, so this comparison covers that case
    // too.
    EXPECT_EQ(r.out, "lumenfair " LF_EXPECTED_VERSION "\n");
    if (display) {
        r = Capture(unpacked / top / "bin/lumenfair-capture", scratch / "user");
        EXPECT_EQ(r.code, 0) << r.err;
    }
}

}  // namespace
