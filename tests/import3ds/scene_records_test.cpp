// Runs in the Windows tests too (under Wine): it needs no display and nothing Linux-only.
// Editor chunks: materials, meshes, lights, cameras, and what a malformed file may not do.
#include <gtest/gtest.h>

#include "import3ds/model_scene_3ds.h"
#include "import3ds/scene_writer.h"

namespace {

// Wraps editor content in main and editor chunks and loads it.
struct EditorFile {
    // Public so that a test can add its own chunks between construction and Load; until Load runs,
    // both outer chunks are open and their length fields are still zero.
    ChunkWriter w;
    EditorFile() { w.Begin(0x4D4D).Begin(0x3D3D); }
    bool Load(ModelScene3DS& scene) {
        // Closes the editor chunk, then the main chunk, which fills in both lengths. End closes
        // whatever chunk is innermost, so a test has to close its own chunks first and may call
        // Load once only.
        w.End().End();
        return scene.LoadMemory(w.bytes.data(), w.bytes.size());
    }
};

// Checks one whole material against the bytes WriteMaterial puts down: colours arrive as bytes and
// leave as floats, percentages arrive as whole numbers and leave as fractions.
TEST(Import3dsMaterials, ColoursPercentagesAndMaps) {
    EditorFile f;
    WriteMaterial(f.w, "Stone", 200, 100, 50, "stone.jpg");
    ModelScene3DS scene;
    ASSERT_TRUE(f.Load(scene));
    ASSERT_EQ(scene.materials.size(), 1u);
    const SceneMaterial& m = scene.materials[0];
    EXPECT_EQ(m.GetName(), "Stone");
    // Bytes are scaled by about 1/255, so 200 becomes about 0.784.
    EXPECT_FLOAT_EQ(m.diffuse.x, 200 * 0.003921569f);
    // WriteMaterial halves the given colour for the ambient part, so green 100 is stored as 50.
    EXPECT_FLOAT_EQ(m.ambient.y, 50 * 0.003921569f);
    EXPECT_FLOAT_EQ(m.specular.z, 1.0f);
    // The writer's fixed shininess percentage is 40, read back as 0.4; the texture strength of 100
    // below becomes 1.0 the same way.
    EXPECT_FLOAT_EQ(m.shininess, 0.4f);
    EXPECT_EQ(m.shading, 3);
    EXPECT_STREQ(m.maps[kMapTexture].name, "stone.jpg");
    EXPECT_FLOAT_EQ(m.maps[kMapTexture].strength, 1.0f);
}

// One row of the table: `write` adds chunks to a material that is open and already named. When
// `kept` is false the fields after it are not looked at, since there is no material to compare.
struct MaterialCase {
    const char* what;
    void (*write)(ChunkWriter&);
    bool kept;
    int32_t shading;
    float shininess;
    const char* reflection;
};

// Writes the name chunk alone, so a case starts from a material with no colours, shading or
// shininess and its defaults show.
void Named(ChunkWriter& w, const char* name) {
    w.Begin(0xA000).Str(name).End();
}

// Each row loads a file of its own with one material in it, so no row can affect the next. Shading
// 2 and shininess 0 are what a material keeps when its chunks give nothing usable.
TEST(Import3dsMaterials, ChildCases) {
    const MaterialCase cases[] = {
        {"shading 5 leaves the default", [](ChunkWriter& w) { w.Begin(0xA100).I16(5).End(); }, true,
         2, 0.0f, ""},
        {"shading -1 leaves the default", [](ChunkWriter& w) { w.Begin(0xA100).I16(-1).End(); },
         true, 2, 0.0f, ""},
        {"shading 4", [](ChunkWriter& w) { w.Begin(0xA100).I16(4).End(); }, true, 4, 0.0f, ""},
        {"wire chunk", [](ChunkWriter& w) { w.Empty(0xA085); }, true, 0, 0.0f, ""},
        {"shininess above 1 is clamped",
         [](ChunkWriter& w) { w.Begin(0xA040).Begin(0x0031).F32(3.0f).End().End(); }, true, 2, 1.0f,
         ""},
        {"shininess below 0 is clamped",
         [](ChunkWriter& w) { w.Begin(0xA040).Begin(0x0030).I16(-20).End().End(); }, true, 2, 0.0f,
         ""},
        {"reflection map with an empty name is automatic",
         [](ChunkWriter& w) {
             // The strength chunk closes before the name chunk opens, so both are children of
             // 0xA220; the last two End calls close the name and then the map. The empty name is
             // what turns into "auto".
             w.Begin(0xA220).Begin(0x0030).I16(50).End().Begin(0xA300).Str("").End().End();
         },
         true, 2, 0.0f, "auto"},
        {"reflection map with a name keeps it unstored",
         [](ChunkWriter& w) {
             // Same layout as the row above with a real name, which must not show up in the loaded
             // material: the name field is expected to stay empty.
             w.Begin(0xA220).Begin(0x0030).I16(50).End().Begin(0xA300).Str("sky.jpg").End().End();
         },
         true, 2, 0.0f, ""},
        {"reflection map without a file name drops the material",
         [](ChunkWriter& w) {
             // 0xA354 stands where the name chunk 0xA300 would be. The load itself still succeeds,
             // but the list of materials ends up empty.
             w.Begin(0xA220).Begin(0x0030).I16(50).End().Begin(0xA354).F32(1).End().End();
         },
         false, 2, 0.0f, ""},
    };
    for (const MaterialCase& c : cases) {
        EditorFile f;
        f.w.Begin(0xAFFF);
        Named(f.w, "M");
        c.write(f.w);
        f.w.End();
        ModelScene3DS scene;
        ASSERT_TRUE(f.Load(scene)) << c.what;
        // Has to be an assertion that stops the test, because materials[0] is read below.
        ASSERT_EQ(scene.materials.size(), c.kept ? 1u : 0u) << c.what;
        if (!c.kept) continue;
        const SceneMaterial& m = scene.materials[0];
        EXPECT_EQ(m.shading, c.shading) << c.what;
        EXPECT_FLOAT_EQ(m.shininess, c.shininess) << c.what;
        EXPECT_STREQ(m.maps[kMapReflection].name, c.reflection) << c.what;
    }
}

// Three materials are written and the middle one is dropped. "Third" must then take index 1, not
// 2, because faces refer to materials by their position in the list.
TEST(Import3dsMaterials, DroppedMaterialKeepsLaterIndicesConsecutive) {
    EditorFile f;
    WriteMaterial(f.w, "First", 1, 2, 3);
    f.w.Begin(0xAFFF);
    Named(f.w, "Dropped");
    // A reflection map with a strength but no name chunk, which makes the importer drop the
    // material.
    f.w.Begin(0xA220).Begin(0x0030).I16(50).End().End();
    f.w.End();
    WriteMaterial(f.w, "Third", 1, 2, 3);
    ModelScene3DS scene;
    ASSERT_TRUE(f.Load(scene));
    ASSERT_EQ(scene.materials.size(), 2u);
    EXPECT_EQ(scene.materials[1].GetName(), "Third");
    EXPECT_EQ(scene.materials[1].index, 1);
    // A dropped material must not be found by name either, or a mesh could be given an index that
    // belongs to another material.
    EXPECT_EQ(scene.FindMaterial("Dropped", 7), -1);
}

TEST(Import3dsMeshes, MeshWithoutMatrixKeepsTheIdentity) {
    EditorFile f;
    WrittenMesh m = Triangle("Tri");
    m.writeMatrix = false;
    WriteMeshObject(f.w, m);
    ModelScene3DS scene;
    ASSERT_TRUE(f.Load(scene));
    ASSERT_EQ(scene.meshes.size(), 1u);
    // In a 4 x 4 matrix stored as 16 floats the diagonal lies at 0, 5, 10 and 15, the indices
    // divisible by 5.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(scene.meshes[0].matrix[i], i % 5 == 0 ? 1.0f : 0.0f);
    EXPECT_EQ(scene.meshes[0].GetName(), "Tri");
    EXPECT_EQ(scene.meshes[0].positions.size(), 3u);
    EXPECT_FLOAT_EQ(scene.meshes[0].positions[1].x, 1.0f);
}

// Chunk order is free, so the texel count may set the list sizes first. The vertex count has the
// last word: four texels and then three vertices must leave every per-vertex list at three.
TEST(Import3dsMeshes, TexelsBeforeVerticesSizeTheListsThenVerticesResize) {
    EditorFile f;
    f.w.Begin(0x4000).Str("Early").Begin(0x4100);
    f.w.Begin(0x4140).U16(4);
    // Writes the texels (0, 1), (0.25, 0.75), (0.5, 0.5) and (0.75, 0.25); the last one is cut off
    // by the resize.
    for (int i = 0; i < 4; ++i) f.w.F32(i * 0.25f).F32(1.0f - i * 0.25f);
    f.w.End();
    f.w.Begin(0x4110).U16(3).F32(0).F32(0).F32(0).F32(1).F32(0).F32(0).F32(0).F32(1).F32(0).End();
    f.w.End().End();
    ModelScene3DS scene;
    ASSERT_TRUE(f.Load(scene));
    const SceneMesh& mesh = scene.meshes.at(0);
    EXPECT_EQ(mesh.positions.size(), 3u);
    EXPECT_EQ(mesh.uv.size(), 3u);
    EXPECT_EQ(mesh.uv2.size(), 3u);
    EXPECT_EQ(mesh.normals.size(), 3u);
    // Texel 2 is (0.5, 0.5), so these two checks show that the values survive the resize in both
    // coordinate sets.
    EXPECT_FLOAT_EQ(mesh.uv[2].u, 0.5f);
    EXPECT_FLOAT_EQ(mesh.uv2[2].v, 0.5f);
}

// The reverse order of the test before: the vertex list is there first with two entries, so the
// third texel has no vertex to go to and must not lengthen the list.
TEST(Import3dsMeshes, TexelsBeyondTheVertexCountAreIgnored) {
    EditorFile f;
    f.w.Begin(0x4000).Str("Few").Begin(0x4100);
    f.w.Begin(0x4110).U16(2).F32(0).F32(0).F32(0).F32(1).F32(0).F32(0).End();
    f.w.Begin(0x4140).U16(3).F32(0.1f).F32(0.2f).F32(0.3f).F32(0.4f).F32(0.5f).F32(0.6f).End();
    f.w.End().End();
    ModelScene3DS scene;
    ASSERT_TRUE(f.Load(scene));
    EXPECT_EQ(scene.meshes.at(0).uv.size(), 2u);
    // The texels are (0.1, 0.2), (0.3, 0.4) and (0.5, 0.6), so the second one starts with 0.3.
    EXPECT_FLOAT_EQ(scene.meshes[0].uv[1].u, 0.3f);
}

// The object has a name and a child chunk but no mesh, light or camera chunk, so the load succeeds
// without adding a record.
TEST(Import3dsMeshes, ObjectsThatAreNoMeshLightOrCameraAddNothing) {
    EditorFile f;
    f.w.Begin(0x4000).Str("Helper").Begin(0x4010).End().End();
    ModelScene3DS scene;
    ASSERT_TRUE(f.Load(scene));
    EXPECT_TRUE(scene.meshes.empty());
    EXPECT_TRUE(scene.lights.empty());
    EXPECT_TRUE(scene.cameras.empty());
}

TEST(Import3dsMeshes, MaterialGroupsAndSmoothing) {
    EditorFile f;
    WriteMaterial(f.w, "Red", 255, 0, 0);
    WriteMaterial(f.w, "Blue", 0, 0, 255);
    WrittenMesh m;
    m.name = "Quad";
    m.positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    // Three corners and then the smoothing value, which WriteMeshObject stores in a chunk of its
    // own.
    m.faces = {{0, 1, 2, 4}, {0, 2, 3, 4}, {0, 1, 3, 8}};
    // Covers a group whose material comes second in the file, a group naming a material that does
    // not exist, and a group listing face 900 in a mesh of three faces.
    m.groups = {{"Blue", {1}}, {"Missing", {0}}, {"Red", {2, 900}}};
    WriteMeshObject(f.w, m);
    ModelScene3DS scene;
    ASSERT_TRUE(f.Load(scene));
    const SceneMesh& mesh = scene.meshes.at(0);
    ASSERT_EQ(mesh.faces.size(), 3u);
    EXPECT_EQ(mesh.materials, (std::vector<int32_t>{1, 0}));  // the unknown group names none
    // Face 0 is listed only by the group with the unknown material, so it keeps -1.
    EXPECT_EQ(mesh.faces[0].material, -1);
    EXPECT_EQ(mesh.faces[1].material, 1);
    // Red was written first and has index 0. Face 2 gets it although the same group also lists the
    // impossible face 900.
    EXPECT_EQ(mesh.faces[2].material, 0);
    EXPECT_EQ(mesh.faces[0].smoothing, 4);
    EXPECT_EQ(mesh.faces[2].smoothing, 8);
    EXPECT_EQ(mesh.faceIndices[0].c, 2);
}

TEST(Import3dsMeshes, FacesWithoutSmoothingChunkSmoothTogether) {
    EditorFile f;
    WrittenMesh m = Triangle("Tri");
    // Triangle sets smoothing 1 on its face, but without the chunk that value never reaches the
    // file; the 1 checked below is the importer's own default.
    m.writeSmoothing = false;
    WriteMeshObject(f.w, m);
    ModelScene3DS scene;
    ASSERT_TRUE(f.Load(scene));
    EXPECT_EQ(scene.meshes.at(0).faces.at(0).smoothing, 1);
}

TEST(Import3dsMeshes, FacesNamingMissingVerticesAreDropped) {
    EditorFile f;
    WrittenMesh m = Triangle("Bad");
    // The triangle has vertices 0 to 2, so the faces naming 3 and 65535 have to go while the first
    // and the last stay.
    m.faces = {{0, 1, 2, 1}, {0, 1, 3, 1}, {65535, 0, 1, 1}, {2, 1, 0, 1}};
    WriteMeshObject(f.w, m);
    ModelScene3DS scene;
    ASSERT_TRUE(f.Load(scene));
    const SceneMesh& mesh = scene.meshes.at(0);
    ASSERT_EQ(mesh.faces.size(), 2u);
    EXPECT_EQ(mesh.faceIndices.size(), 2u);
    // The last face written is now the second in the list, so its first corner, 2, shows that the
    // gap was closed.
    EXPECT_EQ(mesh.faces[1].a, 2);
}

// Each count claims 65535 entries while its chunk holds one. The importer must go by the bytes
// present, or it would read into the chunks that follow.
TEST(Import3dsMeshes, CountsLargerThanTheirChunkAreCut) {
    EditorFile f;
    f.w.Begin(0x4000).Str("Liar").Begin(0x4100);
    f.w.Begin(0x4110).U16(65535).F32(1).F32(2).F32(3).End();         // one vertex present
    f.w.Begin(0x4140).U16(65535).F32(0.5f).F32(0.5f).End();          // one texel present
    f.w.Begin(0x4120).U16(65535).U16(0).U16(0).U16(0).U16(0).End();  // one face present
    f.w.End().End();
    ModelScene3DS scene;
    ASSERT_TRUE(f.Load(scene));
    const SceneMesh& mesh = scene.meshes.at(0);
    EXPECT_EQ(mesh.positions.size(), 1u);
    EXPECT_EQ(mesh.faces.size(), 1u);
    EXPECT_FLOAT_EQ(mesh.uv[0].u, 0.5f);
}

TEST(Import3dsLightsCameras, FieldsAndDefaults) {
    EditorFile f;
    const float eye[3] = {1, 2, 3}, target[3] = {4, 5, 6};
    // The lens length becomes a field of view as 2400 / lens: 48 gives 50 degrees here, and 30
    // gives 80 for the plain camera below.
    WriteCameraObject(f.w, "Cam", eye, target, 15.0f, 48.0f, 2.0f, 300.0f);
    f.w.Begin(0x4000).Str("Plain cam").Begin(0x4700);
    // Position, target, bank and lens make eight floats; only the last, the lens, is set. With no
    // 0x4720 chunk the near and far planes must take their defaults, 10 and 10000.
    for (int i = 0; i < 8; ++i) f.w.F32(i == 7 ? 30.0f : 0.0f);
    f.w.End().End();
    // The light chunk stays open after its position, because colour, spot and range chunks are its
    // children.
    f.w.Begin(0x4000).Str("Spot").Begin(0x4600).F32(7).F32(8).F32(9);
    f.w.Begin(0x0011).U8(255).U8(0).U8(0).End();
    // Three floats for the spot target, then hotspot 20 and falloff 40.
    f.w.Begin(0x4610).F32(1).F32(2).F32(3).F32(20).F32(40).End();
    f.w.Begin(0x4659).F32(5).End();
    f.w.Begin(0x465A).F32(50).End();
    f.w.End().End();
    // A light with nothing but a position, to show the default ranges of 100 and 1000.
    f.w.Begin(0x4000).Str("Plain light").Begin(0x4600).F32(0).F32(0).F32(0).End().End();
    ModelScene3DS scene;
    ASSERT_TRUE(f.Load(scene));
    ASSERT_EQ(scene.cameras.size(), 2u);
    const SceneCamera& cam = scene.cameras[0];
    EXPECT_EQ(cam.GetName(), "Cam");
    EXPECT_FLOAT_EQ(cam.position.z, 3.0f);
    EXPECT_FLOAT_EQ(cam.target.x, 4.0f);
    EXPECT_FLOAT_EQ(cam.bank, 15.0f);
    EXPECT_FLOAT_EQ(cam.fieldOfView, 50.0f);
    EXPECT_FLOAT_EQ(cam.nearPlane, 2.0f);
    EXPECT_FLOAT_EQ(cam.farPlane, 300.0f);
    EXPECT_FLOAT_EQ(scene.cameras[1].fieldOfView, 80.0f);
    EXPECT_FLOAT_EQ(scene.cameras[1].nearPlane, 10.0f);
    EXPECT_FLOAT_EQ(scene.cameras[1].farPlane, 10000.0f);

    ASSERT_EQ(scene.lights.size(), 2u);
    const SceneLight& spot = scene.lights[0];
    EXPECT_EQ(spot.GetName(), "Spot");
    EXPECT_FLOAT_EQ(spot.position.y, 8.0f);
    EXPECT_FLOAT_EQ(spot.colour.x, 1.0f);
    EXPECT_FLOAT_EQ(spot.spotTarget.z, 3.0f);
    EXPECT_FLOAT_EQ(spot.hotspot, 20.0f);
    EXPECT_FLOAT_EQ(spot.falloff, 40.0f);
    EXPECT_FLOAT_EQ(spot.innerRange, 5.0f);
    EXPECT_FLOAT_EQ(spot.outerRange, 50.0f);
    EXPECT_FLOAT_EQ(scene.lights[1].outerRange, 1000.0f);
    EXPECT_FLOAT_EQ(scene.lights[1].innerRange, 100.0f);
}

// Clear empties meshes, materials and lights only. Code that loads twice into one scene must not
// count on it to drop cameras, nodes or the frame count.
TEST(Import3dsClear, ClearKeepsCamerasNodesAndFrameCount) {
    ModelScene3DS scene;
    scene.meshes.resize(2);
    scene.materials.resize(1);
    scene.lights.resize(1);
    scene.cameras.resize(3);
    scene.nodes.resize(1);
    scene.animationFrameCount = 9;
    // Differs from the 2 expected after Clear, so the check below proves a reset and not a value
    // left alone.
    scene.normalsMode = 0;
    scene.Clear();
    EXPECT_TRUE(scene.meshes.empty());
    EXPECT_TRUE(scene.materials.empty());
    EXPECT_TRUE(scene.lights.empty());
    EXPECT_EQ(scene.cameras.size(), 3u);
    EXPECT_EQ(scene.nodes.size(), 1u);
    EXPECT_EQ(scene.animationFrameCount, 9u);
    EXPECT_EQ(scene.normalsMode, 2);
}

TEST(Import3dsObjects, NamesAreReplaceable) {
    SceneMesh mesh;
    // Goes through the base type, to show that a name can be set without knowing which kind of
    // object it belongs to.
    SceneObject& object = mesh;
    object.SetName("Torus");
    EXPECT_EQ(object.GetName(), "Torus");
}

}  // namespace
