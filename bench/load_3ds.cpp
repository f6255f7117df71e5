// Load time of a large generated 3DS scene (256,000 faces in four meshes, smoothing bands,
// texture coordinates, material groups, keyframes): our importer against assimp.
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include <assimp/Importer.hpp>
#include <cstdio>
#include <string>

#include "import3ds/model_scene_3ds.h"
#include "import3ds/scene_writer.h"

namespace {

// The scene is generated and written on the first call only; the static keeps the path, so both
// importers read the same file. If the file cannot be opened, the path is empty.
const std::string& ScenePath() {
    static const std::string path = [] {
        const std::vector<uint8_t> bytes = GeneratedScene(4, 250, 128, 16);
        const std::string p = "/tmp/lumenfair_bench_load_3ds.3ds";
        std::FILE* f = std::fopen(p.c_str(), "wb");
        if (f == nullptr) return std::string();
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return p;
    }();
    return path;
}

// Each iteration builds a new scene object, so no load profits from lists an earlier one left
// allocated, and tearing the scene down is part of the loop.
void OurImporter(benchmark::State& state) {
    size_t faces = 0;
    for (auto _ : state) {
        ModelScene3DS scene;
        if (!scene.LoadFile(ScenePath().c_str())) state.SkipWithError("load failed");
        // Reset on each pass so that the counter reports the faces of one load, not the sum over
        // all iterations.
        faces = 0;
        for (const SceneMesh& m : scene.meshes) faces += m.faces.size();
        benchmark::DoNotOptimize(faces);
    }
    state.counters["faces"] = static_cast<double>(faces);
}

// The importer owns the scene it returns, so the pointer is good only within the iteration that
// read it.
void TheirAssimp(benchmark::State& state, unsigned flags) {
    size_t faces = 0;
    for (auto _ : state) {
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(ScenePath(), flags);
        // ReadFile returns null on failure; leaving the loop keeps the mesh count below from
        // reading through it.
        if (scene == nullptr) {
            state.SkipWithError("assimp load failed");
            break;
        }
        faces = 0;
        for (unsigned i = 0; i < scene->mNumMeshes; ++i) faces += scene->mMeshes[i]->mNumFaces;
        benchmark::DoNotOptimize(faces);
    }
    state.counters["faces"] = static_cast<double>(faces);
}

}  // namespace

// Ours always computes smoothing-group normals and tangents.
BENCHMARK(OurImporter)->Unit(benchmark::kMillisecond);
// No flags means no post-processing steps, which leaves little more than parsing.
BENCHMARK_CAPTURE(TheirAssimp, plain, 0u)->Unit(benchmark::kMillisecond);
// Adds tangent generation, closer to the work our importer does on each load.
BENCHMARK_CAPTURE(TheirAssimp, tangents, unsigned{aiProcess_CalcTangentSpace})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
