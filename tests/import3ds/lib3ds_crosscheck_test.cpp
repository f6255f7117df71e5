// Generated scenes read by lib3ds and by our importer must agree on what they contain.
#include <gtest/gtest.h>
#include <lib3ds/camera.h>
#include <lib3ds/file.h>
#include <lib3ds/light.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "import3ds/model_scene_3ds.h"
#include "import3ds/scene_writer.h"
#include "support/scratch_folder.h"

namespace {

// Each case writes one generated scene to disk, loads it with both lib3ds and our importer, and
// compares the two results record by record. The lib3ds linked lists are first turned into vectors
// so that both sides can be indexed. Counts are asserted before the indexed loops, because a
// mismatch would send them out of range. Meshes, cameras and lights are paired by position,
// materials by name.
struct CrossCase {
    const char* what;
    int meshes, columns, rows, bandRows;
};

// Works for lib3ds records linked through a next member, and a null head gives an empty vector.
// The vector only borrows the nodes; they still belong to the loaded file and are gone once it is
// freed.
template <typename T>
std::vector<T*> ListOf(T* first) {
    std::vector<T*> all;
    for (T* p = first; p != nullptr; p = p->next) all.push_back(p);
    return all;
}

TEST(Import3dsCrossCheck, AgreesWithLib3ds) {
    const CrossCase cases[] = {
        {"one small grid", 1, 3, 2, 1},
        {"three grids", 3, 10, 6, 2},
        {"large grid", 2, 120, 90, 30},
    };
    for (const CrossCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> bytes = GeneratedScene(c.meshes, c.columns, c.rows, c.bandRows);
        const std::string path = testsupport::ScratchFile("import3ds_cross.3ds");
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);

        Lib3dsFile* theirs = lib3ds_file_load(path.c_str());
        ASSERT_NE(theirs, nullptr);
        ModelScene3DS ours;
        ASSERT_TRUE(ours.LoadFile(path.c_str()));
        // Both importers have finished loading by now, so the file is no longer needed for the
        // comparisons.
        std::remove(path.c_str());

        const auto meshes = ListOf(theirs->meshes);
        ASSERT_EQ(ours.meshes.size(), meshes.size());
        for (size_t i = 0; i < meshes.size(); ++i) {
            EXPECT_EQ(ours.meshes[i].GetName(), meshes[i]->name);
            EXPECT_EQ(ours.meshes[i].faces.size(), meshes[i]->faces);
            // A lower bound, not equality: our mesh may hold more vertices than the file lists,
            // but it must not have lost any.
            EXPECT_GE(ours.meshes[i].positions.size(), meshes[i]->points);
            EXPECT_EQ(ours.meshes[i].materials.size(), 2u);
            for (size_t k = 0; k < meshes[i]->faces; ++k) {
                const Lib3dsFace& face = meshes[i]->faceL[k];
                // lib3ds keeps the smoothing groups as an unsigned word and ours is signed, so the
                // cast compares the same 32 bits.
                EXPECT_EQ(ours.meshes[i].faces[k].smoothing, static_cast<int32_t>(face.smoothing));
                const int material = ours.meshes[i].faces[k].material;
                // Our face stores an index into the scene's materials, while lib3ds stores a name,
                // so they are compared through the name. A negative index must stop the test
                // before it is used.
                ASSERT_GE(material, 0);
                EXPECT_EQ(ours.materials[material].GetName(), face.material);
            }
            // The origin of each grid is carried by its matrix.
            EXPECT_FLOAT_EQ(ours.meshes[i].matrix[12], meshes[i]->matrix[3][0]);
        }

        const auto materials = ListOf(theirs->materials);
        ASSERT_EQ(ours.materials.size(), materials.size());
        // lib3ds keeps its materials sorted by name; ours keep file order.
        for (const Lib3dsMaterial* theirMaterial : materials) {
            // The name is the only link between the two orders, and a negative result means that
            // our importer has no such material.
            const int i = ours.FindMaterial(theirMaterial->name, std::strlen(theirMaterial->name));
            ASSERT_GE(i, 0) << theirMaterial->name;
            // The small tolerance leaves room for rounding differences in how each side turns the
            // stored colour into floats.
            EXPECT_NEAR(ours.materials[i].diffuse.x, theirMaterial->diffuse[0], 1e-6);
            EXPECT_NEAR(ours.materials[i].diffuse.y, theirMaterial->diffuse[1], 1e-6);
            EXPECT_STREQ(ours.materials[i].maps[kMapTexture].name,
                         theirMaterial->texture1_map.name);
        }

        const auto cameras = ListOf(theirs->cameras);
        ASSERT_EQ(ours.cameras.size(), cameras.size());
        for (size_t i = 0; i < cameras.size(); ++i) {
            EXPECT_EQ(ours.cameras[i].GetName(), cameras[i]->name);
            EXPECT_FLOAT_EQ(ours.cameras[i].position.y, cameras[i]->position[1]);
            EXPECT_FLOAT_EQ(ours.cameras[i].target.z, cameras[i]->target[2]);
            EXPECT_FLOAT_EQ(ours.cameras[i].fieldOfView, cameras[i]->fov);
            EXPECT_FLOAT_EQ(ours.cameras[i].nearPlane, cameras[i]->near_range);
            EXPECT_FLOAT_EQ(ours.cameras[i].farPlane, cameras[i]->far_range);
        }

        const auto lights = ListOf(theirs->lights);
        ASSERT_EQ(ours.lights.size(), lights.size());
        for (size_t i = 0; i < lights.size(); ++i) {
            EXPECT_EQ(ours.lights[i].GetName(), lights[i]->name);
            EXPECT_FLOAT_EQ(ours.lights[i].position.z, lights[i]->position[2]);
            EXPECT_FLOAT_EQ(ours.lights[i].colour.y, lights[i]->color[1]);
            EXPECT_FLOAT_EQ(ours.lights[i].outerRange, lights[i]->outer_range);
        }
        // Released only here, because the vectors above point into this file's records.
        lib3ds_file_free(theirs);
    }
}

}  // namespace
