// The lumenfair-jpeg tool: PPM for colour, PGM for grey, exit 1 with the decoder's code and its
// reason on a failure (and no output file), exit 2 for usage errors, a warning for data that ends
// early; the input and an existing output are never written over by a failure.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "jpeg_test_support.h"

namespace {

struct ToolRun {
    int exitCode;
    std::string errors;
};

std::string Dir() {
    return jpegtest::BuildDir();
}

ToolRun RunTool(const std::string& arguments) {
    std::string work = Dir() + "/jpeg-tool";
    std::string command = "mkdir -p " + work + " && cd " + work + " && " + Dir() +
                          "/lumenfair-jpeg " + arguments + " 2> errors.txt";
    int status = std::system(command.c_str());
    std::ifstream errors(work + "/errors.txt");
    std::stringstream text;
    text << errors.rdbuf();
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text.str()};
}

void Write(const std::string& name, const jpegtest::Bytes& bytes) {
    std::ofstream out(Dir() + "/jpeg-tool/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::string Read(const std::string& name) {
    std::ifstream in(Dir() + "/jpeg-tool/" + name, std::ios::binary);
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

    std::remove((Dir() + "/jpeg-tool/bad.ppm").c_str());
    ToolRun bad = RunTool("bad.jpg bad.ppm");
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_EQ(bad.errors, "bad.jpg: error -217: not a JPEG file (no start-of-image marker)\n");
    EXPECT_FALSE(std::ifstream(Dir() + "/jpeg-tool/bad.ppm").good());
    EXPECT_EQ(RunTool("missing.jpg out.ppm").exitCode, 2);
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
    std::remove((Dir() + "/jpeg-tool/restart.ppm").c_str());
    ToolRun failed = RunTool("restart.jpg restart.ppm");
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(failed.errors, "restart.jpg: error -228: restart marker missing or out of order\n");
    EXPECT_FALSE(std::ifstream(Dir() + "/jpeg-tool/restart.ppm").good());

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
    for (const auto& entry : std::filesystem::directory_iterator(Dir() + "/jpeg-tool"))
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
    const fs::path work = Dir() + "/jpeg-tool";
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
    std::ofstream(Dir() + "/jpeg-tool/kept.ppm") << before;

    const ToolRun failed = RunTool("halfway.jpg kept.ppm");
    EXPECT_EQ(failed.exitCode, 1) << failed.errors;
    EXPECT_EQ(Read("kept.ppm"), before);
    EXPECT_EQ(PartFiles(), "");

    const ToolRun replaced = RunTool("good.jpg kept.ppm");
    EXPECT_EQ(replaced.exitCode, 0) << replaced.errors;
    EXPECT_EQ(Read("kept.ppm").substr(0, 11), "P5\n8 8\n255\n");
    EXPECT_EQ(PartFiles(), "");

    const fs::path work = Dir() + "/jpeg-tool";
    fs::remove(work / "link.ppm");
    fs::create_symlink("kept.ppm", work / "link.ppm");
    std::ofstream(work / "kept.ppm") << before;
    EXPECT_EQ(RunTool("good.jpg link.ppm").exitCode, 0);
    EXPECT_TRUE(fs::is_symlink(work / "link.ppm"));
    EXPECT_EQ(Read("kept.ppm").substr(0, 11), "P5\n8 8\n255\n");

    EXPECT_EQ(RunTool("good.jpg /dev/null").exitCode, 0);
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_EQ(PartFiles(), "");
}

}  // namespace
