// The lumenfair-3ds inspection tool: JSON on stdout, names escaped, exit 1 on a failed load with
// its reason, a warning for a file cut short.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "import3ds/model_scene_3ds.h"
#include "import3ds/scene_writer.h"
#include "support/built_program.h"
#include "support/scratch_folder.h"

namespace {

// The tool built next to this test.
std::string ToolPath() {
    return testsupport::BuiltProgram("lumenfair-3ds");
}

std::string WriteTemp(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = testsupport::ScratchFile(name);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f != nullptr) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path;
}

// Runs the tool and returns its exit code, with stdout in `out` and stderr in `errors`; with
// `throughPipe` the file comes through a pipe as /dev/stdin, and `file` may be an option.
int RunTool(const std::string& file, std::string& out, std::string* errors = nullptr,
            bool throughPipe = false) {
    const std::string errorFile = testsupport::ScratchFile("tool_errors.txt");
    const std::string command =
        throughPipe ? "cat '" + file + "' | " + ToolPath() + " /dev/stdin 2>'" + errorFile + "'"
                    : ToolPath() + " '" + file + "' 2>'" + errorFile + "'";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    char buf[4096];
    size_t n;
    out.clear();
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    const int status = pclose(pipe);
    if (errors != nullptr) {
        errors->clear();
        if (std::FILE* f = std::fopen(errorFile.c_str(), "rb")) {
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) errors->append(buf, n);
            std::fclose(f);
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Import3dsTool, PrintsTheSceneAsJson) {
    // Opened only to see whether the tool was built; without it the test is skipped, not failed.
    std::FILE* probe = std::fopen(ToolPath().c_str(), "rb");
    if (probe == nullptr) GTEST_SKIP() << "lumenfair-3ds not built";
    std::fclose(probe);

    ChunkWriter w;
    w.Begin(0x4D4D).Begin(0x3D3D);
    // Quotes and a trailing backslash in the material name, and a tab in the mesh name below, are
    // characters JSON does not allow unescaped in a string.
    WriteMaterial(w, "Glow \"green\"\\", 1, 2, 3, "glow.jpg");
    WrittenMesh m;
    m.name = "Tab\there";
    m.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    m.uv = {0, 0, 1, 0, 0, 1};
    m.faces = {{0, 1, 2, 1}};
    m.groups = {{"Glow \"green\"\\", {0}}};
    WriteMeshObject(w, m);
    const float eye[3] = {1, 2, 3}, target[3] = {0, 0, 0};
    // A lens of 48 is printed as a field of view of 2400 / 48 = 50.
    WriteCameraObject(w, "Cam", eye, target, 0, 48, 1, 100);
    w.End().End();
    std::string out;
    ASSERT_EQ(RunTool(WriteTemp("tool_scene.3ds", w.bytes), out), 0);
    EXPECT_NE(out.find(R"("name": "Tab\u0009here", "vertices": 3, "faces": 1)"), std::string::npos)
        << out;
    EXPECT_NE(out.find(R"("materials": ["Glow \"green\"\\"], "hasTextureCoordinates": true)"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(R"("maps": {"texture": "glow.jpg"})"), std::string::npos) << out;
    EXPECT_NE(out.find(R"("fov": 50, "near": 1, "far": 100)"), std::string::npos) << out;
    // The file has no keyframer chunk, so the count stays at 0.
    EXPECT_NE(out.find(R"("animationFrameCount": 0)"), std::string::npos) << out;

    ChunkWriter notScene;
    // A well-formed chunk, but not the main chunk a scene must start with. The failure has to
    // leave stdout empty, so that a reader never gets half a document.
    notScene.Begin(0x1234).End();
    EXPECT_EQ(RunTool(WriteTemp("tool_bad.3ds", notScene.bytes), out), 1);
    EXPECT_TRUE(out.empty());
}

// A failed load says why; a file cut short that still loads is printed with a warning, so an
// empty scene is not taken for the file's content.
TEST(Import3dsTool, SaysWhyALoadFailsAndWarnsOfAFileCutShort) {
    std::FILE* probe = std::fopen(ToolPath().c_str(), "rb");
    if (probe == nullptr) GTEST_SKIP() << "lumenfair-3ds not built";
    std::fclose(probe);

    ChunkWriter whole;
    whole.Begin(0x4D4D).Begin(0x3D3D);
    WrittenMesh m;
    m.name = "Quad";
    m.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    m.faces = {{0, 1, 2, 1}, {1, 3, 2, 1}};
    WriteMeshObject(whole, m);
    whole.End().End();
    // Cut inside the vertex list: the importer keeps the mesh, without its vertices.
    const std::vector<uint8_t> cut(whole.bytes.begin(), whole.bytes.begin() + 40);
    ChunkWriter notScene;
    notScene.Begin(0x1234).End();
    ChunkWriter noEditor;
    noEditor.Begin(0x4D4D).Empty(0x0002).End();

    struct Case {
        std::string file;
        int exitCode;
        std::string errors;  // after the file's name
        const char* printed;
    };
    const std::string missing = testsupport::ScratchFile("tool_missing.3ds");
    std::remove(missing.c_str());
    const Case cases[] = {
        {WriteTemp("tool_whole.3ds", whole.bytes), 0, "", R"("vertices": 4, "faces": 2)"},
        {WriteTemp("tool_cut.3ds", cut), 0,
         ": warning: the file ends early; what followed is missing from the scene\n",
         R"("name": "Quad", "vertices": 0)"},
        {missing, 1, ": No such file or directory\n", nullptr},
        {::testing::TempDir(), 1, ": Is a directory\n", nullptr},
        {WriteTemp("tool_not_scene.3ds", notScene.bytes), 1,
         ": no main chunk (4D4D) at the start: not a 3DS file\n", nullptr},
        {WriteTemp("tool_no_editor.3ds", noEditor.bytes), 1,
         ": no editor chunk (3D3D) in the main chunk\n", nullptr},
    };
    for (const Case& c : cases) {
        std::string out, errors;
        EXPECT_EQ(RunTool(c.file, out, &errors), c.exitCode) << c.file << "\n" << errors;
        std::remove(c.file.c_str());
        const std::string expected = c.errors.empty() ? ""
                                     : c.exitCode == 0
                                         ? "lumenfair-3ds: " + c.file + c.errors
                                         : "lumenfair-3ds: cannot load " + c.file + c.errors;
        EXPECT_EQ(errors, expected) << c.file;
        if (c.printed != nullptr) {
            EXPECT_NE(out.find(c.printed), std::string::npos) << out;
        }
    }
}

// What a load leaves out is said on stderr: a chunk too short for its header hides what follows
// it, and a list stops at its record limit. A pipe is read as a file is, and --help is no file.
TEST(Import3dsTool, WarnsOfWhatTheSceneLeavesOut) {
    std::FILE* probe = std::fopen(ToolPath().c_str(), "rb");
    if (probe == nullptr) GTEST_SKIP() << "lumenfair-3ds not built";
    std::fclose(probe);

    const float position[3] = {1, 2, 3}, colour[3] = {1, 1, 1};
    auto hiding = [&](uint32_t length) {
        ChunkWriter w;
        w.Begin(0x4D4D).Begin(0x3D3D);
        WriteLightObject(w, "Before", position, colour);
        // The broken chunk, 0 or 5 bytes long by its header, after the main and editor chunks'
        // headers (12 bytes) and the light (59): at byte 71.
        w.U16(0x4000).U32(length);
        WriteLightObject(w, "After", position, colour);
        w.End().End();
        return w.bytes;
    };
    ChunkWriter many;
    many.Begin(0x4D4D).Begin(0x3D3D);
    for (size_t i = 0; i <= kMaxSceneRecords; ++i) WriteLightObject(many, "L", position, colour);
    many.End().End();
    ChunkWriter whole;
    whole.Begin(0x4D4D).Begin(0x3D3D);
    WriteLightObject(whole, "Only", position, colour);
    whole.End().End();

    struct Case {
        std::string file;
        bool throughPipe;
        std::string errors;  // after "lumenfair-3ds: FILE: warning: "
        const char* printed;
    };
    const std::string tooMany =
        "more than 65536 records of one kind; the rest are missing from "
        "the scene\n";
    const Case cases[] = {
        {WriteTemp("tool_length0.3ds", hiding(0)), false,
         "the chunk at byte 71 is shorter than its header; what followed it in its parent is "
         "missing from the scene\n",
         R"("name": "Before")"},
        {WriteTemp("tool_length5.3ds", hiding(5)), false,
         "the chunk at byte 71 is shorter than its header; what followed it in its parent is "
         "missing from the scene\n",
         R"("name": "Before")"},
        {WriteTemp("tool_many.3ds", many.bytes), false, tooMany, R"("name": "L")"},
        {WriteTemp("tool_piped.3ds", whole.bytes), true, "", R"("name": "Only")"},
    };
    for (const Case& c : cases) {
        std::string out, errors;
        EXPECT_EQ(RunTool(c.file, out, &errors, c.throughPipe), 0) << c.file << "\n" << errors;
        const std::string shown = c.throughPipe ? "/dev/stdin" : c.file;
        EXPECT_EQ(errors,
                  c.errors.empty() ? "" : "lumenfair-3ds: " + shown + ": warning: " + c.errors)
            << c.file;
        EXPECT_NE(out.find(c.printed), std::string::npos) << c.file << "\n" << out.substr(0, 400);
        EXPECT_EQ(out.find("After"), std::string::npos) << c.file;
        std::remove(c.file.c_str());
    }

    std::string out, errors;
    EXPECT_EQ(RunTool("--help", out, &errors), 0) << errors;
    EXPECT_EQ(out.rfind("usage: lumenfair-3ds FILE.3ds\n", 0), 0u) << out;
    EXPECT_EQ(errors, "");
    EXPECT_EQ(RunTool("--bogus", out, &errors), 2);
    EXPECT_EQ(errors.rfind("usage: lumenfair-3ds FILE.3ds\n", 0), 0u) << errors;
}

}  // namespace
