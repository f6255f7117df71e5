// The lumenfair-3ds inspection tool: JSON on stdout, names escaped, exit 1 on a failed load.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "import3ds/scene_writer.h"

namespace {

// The tool sits in the build directory, which is also where this test runs from.
std::string ToolPath() {
    if (const char* build = std::getenv("LF_BUILD_DIR"))
        return std::string(build) + "/lumenfair-3ds";
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string dir = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string("build/x");
    return dir.substr(0, dir.rfind('/')) + "/lumenfair-3ds";
}

std::string WriteTemp(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = ::testing::TempDir() + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f != nullptr) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path;
}

// Runs the tool and returns its exit code, with stdout in `out`.
int RunTool(const std::string& file, std::string& out) {
    std::FILE* pipe = popen((ToolPath() + " '" + file + "' 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return -1;
    char buf[4096];
    size_t n;
    out.clear();
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Import3dsTool, PrintsTheSceneAsJson) {
    std::FILE* probe = std::fopen(ToolPath().c_str(), "rb");
    if (probe == nullptr) GTEST_SKIP() << "lumenfair-3ds not built";
    std::fclose(probe);

    ChunkWriter w;
    w.Begin(0x4D4D).Begin(0x3D3D);
    WriteMaterial(w, "Glow \"green\"\\", 1, 2, 3, "glow.jpg");
    WrittenMesh m;
    m.name = "Tab\there";
    m.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    m.uv = {0, 0, 1, 0, 0, 1};
    m.faces = {{0, 1, 2, 1}};
    m.groups = {{"Glow \"green\"\\", {0}}};
    WriteMeshObject(w, m);
    const float eye[3] = {1, 2, 3}, target[3] = {0, 0, 0};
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
    EXPECT_NE(out.find(R"("animationFrameCount": 0)"), std::string::npos) << out;

    ChunkWriter notScene;
    notScene.Begin(0x1234).End();
    EXPECT_EQ(RunTool(WriteTemp("tool_bad.3ds", notScene.bytes), out), 1);
    EXPECT_TRUE(out.empty());
}

}  // namespace
