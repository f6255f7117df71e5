// The lumenfair-jpeg tool: PPM for colour, PGM for grey, exit 1 with the decoder's code and its
// reason on a failure (and no output file), exit 2 for usage errors, a warning for data that ends
// early; the input and an existing output are never written over by a failure.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "jpeg_test_support.h"
#include "support/scratch_folder.h"

namespace {

struct ToolRun {
    int exitCode;
    std::string errors;
};

std::string Dir() {
    return jpegtest::BuildDir();
}

// The tool's working folder: the test process's own, since ctest runs the tests of this file
// side by side and one of them lists what the folder holds.
std::string Work() {
    return testsupport::ScratchFolder() + "jpeg-tool";
}

ToolRun RunTool(const std::string& arguments) {
    const std::string work = Work();
    const std::string errorsName = "errors.txt";
    std::string command = "mkdir -p " + work + " && cd " + work + " && " + Dir() +
                          "/lumenfair-jpeg " + arguments + " 2> " + errorsName;
    int status = std::system(command.c_str());
    std::stringstream text;
    {
        std::ifstream errors(work + "/" + errorsName);
        text << errors.rdbuf();
    }
    std::remove((work + "/" + errorsName).c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text.str()};
}

void Write(const std::string& name, const jpegtest::Bytes& bytes) {
    std::ofstream out(Work() + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::string Read(const std::string& name) {
    std::ifstream in(Work() + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(JpegTool, WritesPnmOrFailsWithTheCode) {
    if (std::system(("test -x " + Dir() + "/lumenfair-jpeg").c_str()) != 0)
        GTEST_SKIP() << "lumenfair-jpeg is not built";
    ASSERT_EQ(RunTool("").exitCode, 2);
    jpegtest::Bytes colour = jpegtest::Encode(jpegtest::MakeTestImage(10, 6, 3), {});
    jpegtest::Bytes grey = jpegtest::Encode(jpegtest::MakeTestImage(5, 3, 1), {});
    Write("colour.jpg", colour);
    Write("grey.jpg", grey);
    Write("bad.jpg", jpegtest::Bytes(700, 0x20));

    for (bool accurate : {false, true}) {
        std::string flag = accurate ? "--accurate " : "";
        ASSERT_EQ(RunTool(flag + "colour.jpg colour.ppm").exitCode, 0);
        jpegtest::Decoded ours = jpegtest::DecodeOurs(colour, !accurate);
        std::string expected = "P6\n10 6\n255\n";
        for (size_t p = 0; p < 60; ++p)
            expected.append(ours.pixels.begin() + p * 4, ours.pixels.begin() + p * 4 + 3);
        EXPECT_EQ(Read("colour.ppm"), expected);
    }
    ASSERT_EQ(RunTool("grey.jpg grey.pgm").exitCode, 0);
    jpegtest::Decoded ours = jpegtest::DecodeOurs(grey);
    EXPECT_EQ(Read("grey.pgm"),
              "P5\n5 3\n255\n" + std::string(ours.pixels.begin(), ours.pixels.end()));

    std::remove((Work() + "/bad.ppm").c_str());
    ToolRun bad = RunTool("bad.jpg bad.ppm");
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_EQ(bad.errors, "bad.jpg: error -217: not a JPEG file (no start-of-image marker)\n");
    EXPECT_FALSE(std::ifstream(Work() + "/bad.ppm").good());
    const ToolRun missing = RunTool("missing.jpg out.ppm");
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(missing.errors, "missing.jpg: cannot open: No such file or directory\n");
    const ToolRun folder = RunTool(". out.ppm");
    EXPECT_EQ(folder.exitCode, 2);
    EXPECT_EQ(folder.errors, ".: cannot open: Is a directory\n");
}

// Data that ends inside the header fails with whatever the filler after it looked like; the
// line after the code says that the file is cut short, wherever in the header it ends.
TEST(JpegTool, DataEndingInsideTheHeaderIsSaidSo) {
    if (std::system(("test -x " + Dir() + "/lumenfair-jpeg").c_str()) != 0)
        GTEST_SKIP() << "lumenfair-jpeg is not built";
    ASSERT_EQ(RunTool("").exitCode, 2);  // makes the work folder
    const jpegtest::Bytes jpeg = jpegtest::Encode(jpegtest::MakeTestImage(16, 16, 3), {});
    size_t frame = 0, scan = 0;
    for (size_t i = 0; i + 1 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) frame = i;
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA && scan == 0) scan = i;
    }
    ASSERT_GT(frame, 0u);
    ASSERT_GT(scan, frame);
    // Just after the start marker, inside a table, inside the frame header, before the scan.
    for (size_t length : {size_t(2), size_t(30), frame + 6, scan}) {
        Write("header-cut.jpg", jpegtest::Bytes(jpeg.begin(), jpeg.begin() + length));
        std::remove((Work() + "/header-cut.ppm").c_str());
        const ToolRun run = RunTool("header-cut.jpg header-cut.ppm");
        EXPECT_EQ(run.exitCode, 1) << length << " bytes\n" << run.errors;
        EXPECT_EQ(run.errors.rfind("header-cut.jpg: error -", 0), 0u) << length << " bytes";
        const std::string said = "\nheader-cut.jpg: the data ended early; the file is cut short\n";
        EXPECT_TRUE(run.errors.size() > said.size() &&
                    run.errors.compare(run.errors.size() - said.size(), said.size(), said) == 0)
            << length << " bytes\n"
            << run.errors;
        EXPECT_FALSE(std::ifstream(Work() + "/header-cut.ppm").good());
    }
}

// Lines go out as they are decoded, so a failure half-way must not leave half a picture behind,
// and data that ends early still gives the whole picture with a warning.
TEST(JpegTool, FailureHalfWayAndDataEndingEarly) {
    if (std::system(("test -x " + Dir() + "/lumenfair-jpeg").c_str()) != 0)
        GTEST_SKIP() << "lumenfair-jpeg is not built";
    jpegtest::EncodeOptions options;
    options.restartInterval = 1;
    jpegtest::Bytes jpeg = jpegtest::Encode(jpegtest::MakeTestImage(64, 64, 3), options);
    ASSERT_EQ(RunTool("").exitCode, 2);  // makes the work folder

    jpegtest::Bytes wrongRestart = jpeg;
    size_t sos = 0;
    for (size_t i = 0; i + 1 < wrongRestart.size(); ++i)
        if (wrongRestart[i] == 0xFF && wrongRestart[i + 1] == 0xDA) sos = i;
    for (size_t i = sos, seen = 0; i + 1 < wrongRestart.size(); ++i)
        if (wrongRestart[i] == 0xFF && (wrongRestart[i + 1] & 0xF8) == 0xD0 && ++seen == 5) {
            wrongRestart[i + 1] = 0xD7;  // the fifth marker, in the second MCU row, says 7
            break;
        }
    Write("restart.jpg", wrongRestart);
    std::remove((Work() + "/restart.ppm").c_str());
    ToolRun failed = RunTool("restart.jpg restart.ppm");
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(failed.errors, "restart.jpg: error -228: restart marker missing or out of order\n");
    EXPECT_FALSE(std::ifstream(Work() + "/restart.ppm").good());

    // Without restart markers (with them, the missing next marker is the failure).
    jpegtest::Bytes plain = jpegtest::Encode(jpegtest::MakeTestImage(64, 64, 3), {});
    Write("cut.jpg", jpegtest::Bytes(plain.begin(), plain.begin() + plain.size() * 2 / 3));
    ToolRun cut = RunTool("cut.jpg cut.ppm");
    EXPECT_EQ(cut.exitCode, 0);
    EXPECT_EQ(cut.errors,
              "cut.jpg: warning: the data ended early; the rest of the picture is filler\n");
    EXPECT_EQ(Read("cut.ppm").size(), std::string("P6\n64 64\n255\n").size() + 64 * 64 * 3);

    Write("whole.jpg", jpeg);
    ToolRun whole = RunTool("whole.jpg whole.ppm");
    EXPECT_EQ(whole.exitCode, 0);
    EXPECT_EQ(whole.errors, "");
}

// The temporary files a run leaves in the work folder (there should be none).
std::string PartFiles() {
    std::string names;
    for (const auto& entry : std::filesystem::directory_iterator(Work()))
        if (entry.path().extension() == ".part") names += entry.path().filename().string() + " ";
    return names;
}

// The output is written line by line while the input is read, so an OUT that is the input
// under any name would read back what is being written.
TEST(JpegTool, RefusesAnOutputThatIsTheInput) {
    if (std::system(("test -x " + Dir() + "/lumenfair-jpeg").c_str()) != 0)
        GTEST_SKIP() << "lumenfair-jpeg is not built";
    namespace fs = std::filesystem;
    ASSERT_EQ(RunTool("").exitCode, 2);  // makes the work folder
    const jpegtest::Bytes jpeg = jpegtest::Encode(jpegtest::MakeTestImage(64, 64, 3), {});
    Write("self.jpg", jpeg);
    const std::string original = Read("self.jpg");
    const fs::path work = Work();
    for (const char* link : {"self-symlink.jpg", "self-hardlink.jpg"}) fs::remove(work / link);
    fs::create_symlink("self.jpg", work / "self-symlink.jpg");
    fs::create_hard_link(work / "self.jpg", work / "self-hardlink.jpg");
    for (const std::string& out :
         {std::string("self.jpg"), std::string("./self.jpg"), (work / "self.jpg").string(),
          std::string("self-symlink.jpg"), std::string("self-hardlink.jpg")}) {
        const ToolRun run = RunTool("self.jpg " + out);
        EXPECT_EQ(run.exitCode, 2) << out;
        EXPECT_EQ(run.errors, out + ": is the input file self.jpg; give another OUT\n") << out;
        ASSERT_TRUE(Read("self.jpg") == original) << out << " wrote over the input";
    }
    EXPECT_EQ(PartFiles(), "");
}

// The picture reaches OUT only whole: a decoding failure half-way leaves an existing OUT as it
// was, a success replaces it, a link is written through and a device is written directly.
TEST(JpegTool, AnExistingOutputIsReplacedOnlyByAWholePicture) {
    if (std::system(("test -x " + Dir() + "/lumenfair-jpeg").c_str()) != 0)
        GTEST_SKIP() << "lumenfair-jpeg is not built";
    namespace fs = std::filesystem;
    ASSERT_EQ(RunTool("").exitCode, 2);  // makes the work folder
    jpegtest::EncodeOptions options;
    options.restartInterval = 1;
    jpegtest::Bytes broken = jpegtest::Encode(jpegtest::MakeTestImage(64, 64, 3), options);
    size_t sos = 0;
    for (size_t i = 0; i + 1 < broken.size(); ++i)
        if (broken[i] == 0xFF && broken[i + 1] == 0xDA) sos = i;
    for (size_t i = sos, seen = 0; i + 1 < broken.size(); ++i)
        if (broken[i] == 0xFF && (broken[i + 1] & 0xF8) == 0xD0 && ++seen == 5) {
            broken[i + 1] = 0xD7;  // fails in the second MCU row, after lines went out
            break;
        }
    Write("halfway.jpg", broken);
    Write("good.jpg", jpegtest::Encode(jpegtest::MakeTestImage(8, 8, 1), {}));
    const std::string before = "an earlier picture";
    std::ofstream(Work() + "/kept.ppm") << before;

    const ToolRun failed = RunTool("halfway.jpg kept.ppm");
    EXPECT_EQ(failed.exitCode, 1) << failed.errors;
    EXPECT_EQ(Read("kept.ppm"), before);
    EXPECT_EQ(PartFiles(), "");

    const ToolRun replaced = RunTool("good.jpg kept.ppm");
    EXPECT_EQ(replaced.exitCode, 0) << replaced.errors;
    EXPECT_EQ(Read("kept.ppm").substr(0, 11), "P5\n8 8\n255\n");
    EXPECT_EQ(PartFiles(), "");

    const fs::path work = Work();
    fs::remove(work / "link.ppm");
    fs::create_symlink("kept.ppm", work / "link.ppm");
    std::ofstream(work / "kept.ppm") << before;
    EXPECT_EQ(RunTool("good.jpg link.ppm").exitCode, 0);
    EXPECT_TRUE(fs::is_symlink(work / "link.ppm"));
    EXPECT_EQ(Read("kept.ppm").substr(0, 11), "P5\n8 8\n255\n");
    // A link to a file not made yet makes it, and stays a link.
    fs::remove(work / "dangling.ppm");
    fs::remove(work / "made.ppm");
    fs::create_symlink("made.ppm", work / "dangling.ppm");
    EXPECT_EQ(RunTool("good.jpg dangling.ppm").exitCode, 0);
    EXPECT_TRUE(fs::is_symlink(work / "dangling.ppm"));
    EXPECT_EQ(Read("made.ppm").substr(0, 11), "P5\n8 8\n255\n");
    // A private file stays private.
    fs::permissions(work / "kept.ppm", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(RunTool("good.jpg kept.ppm").exitCode, 0);
    EXPECT_EQ(fs::status(work / "kept.ppm").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    EXPECT_EQ(RunTool("good.jpg /dev/null").exitCode, 0);
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_EQ(PartFiles(), "");
}

// Interrupted while it writes, the tool removes its temporary file and ends by the signal. The
// input is a pipe fed half a picture and then held open, so the tool is caught mid-picture.
TEST(JpegTool, AnInterruptRemovesTheTemporaryFile) {
    if (std::system(("test -x " + Dir() + "/lumenfair-jpeg").c_str()) != 0)
        GTEST_SKIP() << "lumenfair-jpeg is not built";
    namespace fs = std::filesystem;
    // A folder of its own: the other tests look for temporary files in theirs.
    const fs::path work = testsupport::ScratchFolder() + "jpeg-tool-interrupt";
    fs::create_directories(work);
    const jpegtest::Bytes jpeg = jpegtest::Encode(jpegtest::MakeTestImage(512, 512, 3), {});
    ASSERT_GT(jpeg.size(), 3 * 4096u) << "the first reads would take all of it";
    for (int signal : {SIGINT, SIGTERM}) {
        const fs::path fifo = work / "fed.jpg";
        fs::remove(fifo);
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        fs::remove(work / "fed.ppm");
        const std::string tool = Dir() + "/lumenfair-jpeg";
        const pid_t pid = fork();
        if (pid == 0) {
            if (chdir(work.c_str()) != 0) _exit(127);
            std::freopen("/dev/null", "w", stderr);
            execl(tool.c_str(), tool.c_str(), "fed.jpg", "fed.ppm", static_cast<char*>(nullptr));
            _exit(127);
        }
        std::FILE* feed = std::fopen(fifo.c_str(), "wb");
        ASSERT_NE(feed, nullptr);
        std::fwrite(jpeg.data(), 1, jpeg.size() / 2, feed);
        std::fflush(feed);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        auto partFiles = [&] {
            std::string names;
            for (const auto& entry : fs::directory_iterator(work))
                if (entry.path().extension() == ".part")
                    names += entry.path().filename().string() + " ";
            return names;
        };
        while (partFiles().empty() && std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_NE(partFiles(), "") << "the tool wrote nothing";
        kill(pid, signal);
        int status = 0;
        waitpid(pid, &status, 0);
        std::fclose(feed);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_EQ(partFiles(), "") << "signal " << signal;
        EXPECT_FALSE(fs::exists(work / "fed.ppm"));
        fs::remove(fifo);
    }
    fs::remove_all(work);
}

}  // namespace
