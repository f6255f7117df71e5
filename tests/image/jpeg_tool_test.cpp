// The lumenfair-jpeg tool: PPM for colour, PGM for grey, exit 1 with the decoder's code on a
// failure (and no output file), exit 2 for usage errors.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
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
    EXPECT_EQ(bad.errors, "bad.jpg: error -217\n");
    EXPECT_FALSE(std::ifstream(Dir() + "/jpeg-tool/bad.ppm").good());
    EXPECT_EQ(RunTool("missing.jpg out.ppm").exitCode, 2);
}

}  // namespace
