// Runs in the Windows tests too (under Wine): it needs no display and nothing Linux-only.
// Keyframe tracks, mesh local space, vertex normals with smoothing groups, and tangents.
#include <gtest/gtest.h>

#include <cmath>

#include "import3ds/model_scene_3ds.h"
#include "import3ds/scene_writer.h"

namespace {

// One struct serves both track kinds: WriteNode writes a, b and c for a position key and all four
// values for a rotation key.
struct TrackKey {
    int32_t frame;
    float a = 0, b = 0, c = 0, d = 0;  // position x, y, z; or rotation angle, axis x, y, z
};

struct NodeSpec {
    // Links the node to the mesh of the same name; a node that matches no mesh gets no frames.
    std::string name;
    bool hasPivot = false;
    float pivot[3] = {0, 0, 0};
    // Written into the header of each track, and the source of the scene's animationFrameCount.
    uint32_t frames = 20;
    // On by default, so a node without position keys still writes a track that announces its frame
    // count.
    bool hasPositions = true;
    std::vector<TrackKey> positions;
    int32_t positionCount = -1;  // written key count; -1 writes the real one
    bool hasRotations = false;
    std::vector<TrackKey> rotations;
};

// Writes the name first, then the optional pivot and tracks. A track is a fixed header with the
// frame count and key count, followed by its keys.
void WriteNode(ChunkWriter& w, const NodeSpec& n) {
    w.Begin(0xB002);
    w.Begin(0xB010).Str(n.name).U16(0).U16(0).I16(-1).End();
    if (n.hasPivot) w.Begin(0xB013).F32(n.pivot[0]).F32(n.pivot[1]).F32(n.pivot[2]).End();
    if (n.hasPositions) {
        w.Begin(0xB020).U16(0).U32(0).U32(n.frames);
        // A count that disagrees with the keys actually written lets a test claim more keys than
        // the chunk can hold.
        w.I32(n.positionCount >= 0 ? n.positionCount : static_cast<int32_t>(n.positions.size()));
        // Zero flags mean that no extra floats follow the key header, so a position key takes 6 +
        // 12 = 18 bytes.
        for (const TrackKey& k : n.positions) w.I32(k.frame).U16(0).F32(k.a).F32(k.b).F32(k.c);
        w.End();
    }
    if (n.hasRotations) {
        w.Begin(0xB021).U16(0).U32(0).U32(n.frames).I32(static_cast<int32_t>(n.rotations.size()));
        for (const TrackKey& k : n.rotations) {
            w.I32(k.frame).U16(0).F32(k.a).F32(k.b).F32(k.c).F32(k.d);
        }
        w.End();
    }
    w.End();
}

// One file: the meshes in the editor, the nodes in the keyframer.
std::vector<uint8_t> SceneFile(const std::vector<WrittenMesh>& meshes,
                               const std::vector<NodeSpec>& nodes) {
    ChunkWriter w;
    w.Begin(0x4D4D).Begin(0x3D3D);
    for (const WrittenMesh& m : meshes) WriteMeshObject(w, m);
    // The first End closes the editor chunk, which makes the keyframer its sibling inside the main
    // chunk and not its child.
    w.End().Begin(0xB000);
    for (const NodeSpec& n : nodes) WriteNode(w, n);
    w.End().End();
    return w.bytes;
}

bool Load(ModelScene3DS& scene, const std::vector<uint8_t>& bytes) {
    return scene.LoadMemory(bytes.data(), bytes.size());
}

// Frames are stored as axis x, y, z and then the angle, while a key in the file has the angle
// first.
void ExpectRotation(const KeyframeNode& node, size_t f, float x, float y, float z, float angle) {
    // Stops before an index runs past the array. A fatal assertion leaves only this helper, so the
    // calling test carries on.
    ASSERT_LT(f * 4 + 3, node.frameRotations.size());
    EXPECT_NEAR(node.frameRotations[f * 4 + 0], x, 1e-6) << "frame " << f;
    EXPECT_NEAR(node.frameRotations[f * 4 + 1], y, 1e-6) << "frame " << f;
    EXPECT_NEAR(node.frameRotations[f * 4 + 2], z, 1e-6) << "frame " << f;
    EXPECT_NEAR(node.frameRotations[f * 4 + 3], angle, 1e-6) << "frame " << f;
}

void ExpectPosition(const KeyframeNode& node, size_t f, float x, float y, float z) {
    ASSERT_LT(f * 3 + 2, node.framePositions.size());
    EXPECT_NEAR(node.framePositions[f * 3 + 0], x, 1e-5) << "frame " << f;
    EXPECT_NEAR(node.framePositions[f * 3 + 1], y, 1e-5) << "frame " << f;
    EXPECT_NEAR(node.framePositions[f * 3 + 2], z, 1e-5) << "frame " << f;
}

TEST(Import3dsKeyframes, OneRotationKeyGoesToTheInitialRotation) {
    NodeSpec n;
    n.name = "Tri";
    n.hasRotations = true;
    // Frame 0, angle 0.7, axis (1, 0, 0).
    n.rotations = {{0, 0.7f, 1, 0, 0}};
    ModelScene3DS scene;
    ASSERT_TRUE(Load(scene, SceneFile({Triangle("Tri")}, {n})));
    ASSERT_EQ(scene.nodes.size(), 1u);
    const KeyframeNode& node = scene.nodes[0];
    EXPECT_EQ(scene.animationFrameCount, 20u);
    // 20 frames of four floats each.
    ASSERT_EQ(node.frameRotations.size(), 80u);
    // The single key does not reach the per-frame array; it appears only in initialRotation, with
    // its axis negated and its angle kept.
    for (size_t f = 0; f < 20; ++f) ExpectRotation(node, f, 0, 0, 0, 0);
    EXPECT_FLOAT_EQ(node.initialRotation[0], -1.0f);
    EXPECT_FLOAT_EQ(node.initialRotation[3], 0.7f);
    // The parsed keys are gone once loading has turned them into frames.
    EXPECT_TRUE(node.rotationKeys.empty());
    EXPECT_TRUE(node.positionKeys.empty());
}

TEST(Import3dsKeyframes, RotationAnglesAccumulateAfterTheFirstKey) {
    NodeSpec n;
    n.name = "Tri";
    n.hasRotations = true;
    n.rotations = {{0, 0.5f, 1, 0, 0}, {10, 0.25f, 0, 0, 1}};
    ModelScene3DS scene;
    ASSERT_TRUE(Load(scene, SceneFile({Triangle("Tri")}, {n})));
    const KeyframeNode& node = scene.nodes.at(0);
    for (size_t f = 0; f < 10; ++f) {
        // The blend runs from all zeros at frame 0 to the second key at frame 10, with its axis
        // negated. At frame 5, v is 0.5, so the axis z is -0.5 and the angle 0.125. The first
        // key's 0.5 is not part of it.
        const float v = f / 10.0f;
        ExpectRotation(node, f, 0, 0, -v, 0.25f * v);
    }
    // After the last key its value holds to the end of the animation.
    for (size_t f = 10; f < 20; ++f) ExpectRotation(node, f, 0, 0, -1, 0.25f);
    EXPECT_FLOAT_EQ(node.initialRotation[3], 0.5f);
}

struct PositionCase {
    const char* what;
    std::vector<TrackKey> keys;
    // Pairs of a frame index and the position expected there. Only frames that tell the rules
    // apart are sampled.
    std::vector<std::pair<size_t, Float3>> expected;
};

TEST(Import3dsKeyframes, PositionTracks) {
    // Interpolation is linear: between keys at 5 and 10, frame 7 gives 1 + 5 * 2/5 = 3. A second
    // key at 30 is moved to the frame count, so x rises by 30/20 = 1.5 per frame and is 28.5 at
    // frame 19. A first key at -10 keeps its real distance, so frame 0 is already halfway to the
    // key at 10, at x = 10.
    const PositionCase cases[] = {
        {"one key holds everywhere", {{3, 1, 2, 3}}, {{0, {1, 2, 3}}, {19, {1, 2, 3}}}},
        {"key beyond the frame count adds no frames",
         {{30, 4, 5, 6}},
         {{0, {4, 5, 6}}, {19, {4, 5, 6}}}},
        {"two keys",
         {{5, 1, 2, 3}, {10, 6, 2, 3}},
         {{0, {1, 2, 3}}, {4, {1, 2, 3}}, {7, {3, 2, 3}}, {10, {6, 2, 3}}, {19, {6, 2, 3}}}},
        {"second key beyond the end is cut at the frame count",
         {{0, 0, 0, 0}, {30, 30, 0, 0}},
         {{0, {0, 0, 0}}, {10, {15, 0, 0}}, {19, {28.5f, 0, 0}}}},
        {"negative frames start at frame 0",
         {{-10, 0, 0, 0}, {10, 20, 0, 0}},
         {{0, {10, 0, 0}}, {5, {15, 0, 0}}, {12, {20, 0, 0}}}},
        {"no keys", {}, {{0, {0, 0, 0}}, {19, {0, 0, 0}}}},
    };
    for (const PositionCase& c : cases) {
        NodeSpec n;
        n.name = "Tri";
        n.positions = c.keys;
        ModelScene3DS scene;
        ASSERT_TRUE(Load(scene, SceneFile({Triangle("Tri")}, {n}))) << c.what;
        const KeyframeNode& node = scene.nodes.at(0);
        // 20 frames of three floats, whatever frame numbers the keys carry.
        ASSERT_EQ(node.framePositions.size(), 60u) << c.what;
        for (const auto& e : c.expected) {
            // ExpectPosition reports only the frame, so the trace adds the name of the case.
            SCOPED_TRACE(c.what);
            ExpectPosition(node, e.first, e.second.x, e.second.y, e.second.z);
        }
    }
}

TEST(Import3dsKeyframes, FrameCountIsBounded) {
    const struct {
        uint32_t written;
        uint32_t expected;
    } cases[] = {{0, 1}, {0x80000000u, 1}, {0x7FFFFFFFu, kMaxAnimationFrames}, {100, 100}};
    // Zero, and a value that is negative as a signed 32-bit number, both become one frame. A huge
    // count is capped and an ordinary one passes through.
    for (const auto& c : cases) {
        NodeSpec n;
        n.name = "Tri";
        n.frames = c.written;
        n.positions = {{0, 1, 1, 1}};
        ModelScene3DS scene;
        ASSERT_TRUE(Load(scene, SceneFile({Triangle("Tri")}, {n})));
        EXPECT_EQ(scene.animationFrameCount, c.expected) << c.written;
        EXPECT_EQ(scene.nodes.at(0).framePositions.size(), 3u * c.expected);
    }
}

TEST(Import3dsKeyframes, KeyCountLargerThanTheTrackIsCut) {
    NodeSpec n;
    n.name = "Tri";
    n.positions = {{0, 1, 2, 3}};
    // The track holds one 18-byte key. Reading has to be limited by the bytes present, since
    // trusting this count would mean a huge allocation or reads far outside the chunk.
    n.positionCount = 1000000000;
    ModelScene3DS scene;
    ASSERT_TRUE(Load(scene, SceneFile({Triangle("Tri")}, {n})));
    ExpectPosition(scene.nodes.at(0), 19, 1, 2, 3);
    n.positionCount = 0x7FFFFFFF;
    // Now not even one key backs the claimed count, and the load must still succeed.
    n.positions.clear();
    ASSERT_TRUE(Load(scene, SceneFile({Triangle("Tri")}, {n})));
}

TEST(Import3dsKeyframes, PerFrameMemoryStaysWithinItsBudget) {
    std::vector<WrittenMesh> meshes;
    std::vector<NodeSpec> nodes;
    for (int i = 0; i < 40; ++i) {
        meshes.push_back(Triangle("T" + std::to_string(i)));
        NodeSpec n;
        n.name = meshes.back().name;
        // Each node alone asks for the largest permitted animation, so 40 of them together exceed
        // the shared budget.
        n.frames = kMaxAnimationFrames;
        nodes.push_back(n);
    }
    ModelScene3DS scene;
    ASSERT_TRUE(Load(scene, SceneFile(meshes, nodes)));
    size_t floats = 0;
    for (const KeyframeNode& node : scene.nodes) {
        floats += node.framePositions.size() + node.frameRotations.size();
        // Three position floats and four rotation floats per frame: the cross-multiplied sizes
        // match when both arrays cover the same frames, including when both are empty.
        EXPECT_EQ(node.framePositions.size() * 4, node.frameRotations.size() * 3);
    }
    EXPECT_LE(floats, kMaxFrameFloats);
    EXPECT_FALSE(scene.nodes.front().framePositions.empty());
    // The budget is spent in node order. Once it runs out, a node keeps empty arrays and the load
    // still succeeds, so users of a node must check the size before indexing by frame.
    EXPECT_TRUE(scene.nodes.back().framePositions.empty());
}

TEST(Import3dsKeyframes, FewerNodesThanMeshes) {
    WrittenMesh first = Triangle("A"), second = Triangle("B");
    second.matrix[9] = 1.0f;  // origin x
    NodeSpec n;
    n.name = "A";
    n.positions = {{0, 1, 0, 0}};
    ModelScene3DS scene;
    ASSERT_TRUE(Load(scene, SceneFile({first, second}, {n})));
    // Nodes are not padded to match the meshes, so a mesh index is not a valid node index.
    ASSERT_EQ(scene.nodes.size(), 1u);
    ASSERT_EQ(scene.meshes.size(), 2u);
    // The mesh without a node still moves into its local space.
    EXPECT_FLOAT_EQ(scene.meshes[1].positions[1].x, 0.0f);
    EXPECT_FLOAT_EQ(scene.meshes[1].positions[0].x, -1.0f);
}

TEST(Import3dsKeyframes, NodeOfAnUnknownObjectStaysEmpty) {
    NodeSpec stranger;
    stranger.name = "Dummy";
    stranger.positions = {{0, 5, 5, 5}};
    ModelScene3DS scene;
    ASSERT_TRUE(Load(scene, SceneFile({Triangle("Tri")}, {stranger})));
    ASSERT_EQ(scene.nodes.size(), 1u);
    // The track announces 20 frames, but a node without a mesh does not set the scene's frame
    // count either.
    EXPECT_EQ(scene.animationFrameCount, 0u);
    EXPECT_TRUE(scene.nodes[0].framePositions.empty());
}

TEST(Import3dsLocalSpace, AxesOriginAndPivot) {
    WrittenMesh m;
    m.name = "Box";
    m.positions = {7, 0, 0, 5, 1, 0, 5, 0, 1};
    m.faces = {{0, 1, 2, 1}};
    // Rows of three: the X, Y and Z axes, then the origin. X has length 2 and the origin is (5, 0,
    // 0).
    const float matrix[12] = {2, 0, 0, 0, 1, 0, 0, 0, 1, 5, 0, 0};
    std::copy(matrix, matrix + 12, m.matrix);
    NodeSpec n;
    n.name = "Box";
    n.hasPivot = true;
    n.pivot[0] = n.pivot[1] = n.pivot[2] = 1.0f;
    ModelScene3DS scene;
    ASSERT_TRUE(Load(scene, SceneFile({m}, {n})));
    const SceneMesh& mesh = scene.meshes.at(0);
    // Local space removes the origin and the axis directions but keeps their scale: (7 - 5) / 2 =
    // 1 along X, times the axis length 2, gives 2.
    EXPECT_FLOAT_EQ(mesh.positions[0].x, 2.0f);
    EXPECT_FLOAT_EQ(mesh.positions[0].y, 0.0f);
    EXPECT_FLOAT_EQ(mesh.positions[1].y, 1.0f);
    EXPECT_FLOAT_EQ(mesh.positions[2].z, 1.0f);
    const KeyframeNode& node = scene.nodes.at(0);
    // The pivot is scaled by the axis lengths and negated: 1 * 2 becomes -2 on X, and 1 * 1
    // becomes -1 on Y and Z.
    EXPECT_FLOAT_EQ(node.pivot[0], -2.0f);
    EXPECT_FLOAT_EQ(node.pivot[1], -1.0f);
    EXPECT_FLOAT_EQ(node.pivot[2], -1.0f);
    EXPECT_TRUE(node.pivots.empty());
}

TEST(Import3dsLocalSpace, SingularMatrixOnlyShiftsAndScales) {
    WrittenMesh m;
    m.name = "Flat";
    m.positions = {2, 4, 5, 1, 2, 3, 0, 0, 0};
    m.faces = {{0, 1, 2, 1}};
    // The Y axis (2, 0, 0) is parallel to X, so the axes have no inverse. Subtracting the origin
    // (1, 2, 3) from (2, 4, 5) leaves (1, 2, 2), which is then only scaled by the lengths 1, 2 and
    // 1.
    const float matrix[12] = {1, 0, 0, 2, 0, 0, 0, 0, 1, 1, 2, 3};
    std::copy(matrix, matrix + 12, m.matrix);
    ModelScene3DS scene;
    ASSERT_TRUE(Load(scene, SceneFile({m}, {})));
    const SceneMesh& mesh = scene.meshes.at(0);
    EXPECT_FLOAT_EQ(mesh.positions[0].x, 1.0f);
    EXPECT_FLOAT_EQ(mesh.positions[0].y, 4.0f);  // (4 - 2) times the Y axis length 2
    EXPECT_FLOAT_EQ(mesh.positions[0].z, 2.0f);
}

TEST(Import3dsMatrix, InverseOfTheAxes) {
    Matrix4 m;
    // The determinant of the upper 3x3 part is 2 * 1 * 4 = 8.
    const double values[16] = {2, 1, 0, 0, 0, 1, 0, 0, 0, 3, 4, 0, 0, 0, 0, 1};
    m.Set(values);
    const Matrix4 inverse = m.Inverse3x3();
    const Vector3 v = m.Transform(Vector3(1, 2, 3));
    // Applying the matrix and then its inverse must return the starting vector, which checks the
    // inverse without spelling out its elements.
    const Vector3 back = inverse.Transform(v);
    EXPECT_NEAR(back.x, 1.0, 1e-12);
    EXPECT_NEAR(back.y, 2.0, 1e-12);
    EXPECT_NEAR(back.z, 3.0, 1e-12);
    // The last element is divided by the determinant as well, so the result is not a plain affine
    // matrix with 1 in that corner.
    EXPECT_NEAR(inverse.m[15], 1.0 / 8.0, 1e-12);

    Matrix4 singular;
    // A zero scale makes the determinant 0, and the inverse falls back to the identity. In the
    // flat array the diagonal sits at 0, 5, 10 and 15, the multiples of 5.
    singular.Scale(0.0);
    const Matrix4 identity = singular.Inverse3x3();
    for (int i = 0; i < 16; ++i) EXPECT_EQ(identity.m[i], i % 5 == 0 ? 1.0 : 0.0);
}

// A unit cube: 8 shared corners, two triangles per side.
SceneMesh Cube(bool sixGroups) {
    SceneMesh mesh;
    for (int i = 0; i < 8; ++i) {
        // The three bits of i are x, y and z, so corner 5 (binary 101) is (1, 0, 1).
        mesh.positions.push_back(Float3{float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)});
        mesh.uv.push_back(Float2{float(i & 1), float((i >> 1) & 1)});
    }
    // Each side lists its corners in an order that makes the face normal point outwards. Reversing
    // one would flip its normal and break the check on face 10.
    const uint16_t sides[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                  {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (int s = 0; s < 6; ++s) {
        // One bit per side gives the values 1, 2, 4, 8, 16 and 32, so no two sides share a group.
        const int32_t group = sixGroups ? (1 << s) : 1;
        const uint16_t* q = sides[s];
        MeshFace f1, f2;
        // Both triangles start at q[0] and share the diagonal from q[0] to q[2].
        f1.a = q[0], f1.b = q[1], f1.c = q[2], f1.smoothing = group;
        f2.a = q[0], f2.b = q[2], f2.c = q[3], f2.smoothing = group;
        mesh.faces.push_back(f1);
        mesh.faces.push_back(f2);
    }
    // Needs one entry per face before ComputeNormals runs, which keeps these indices in step with
    // the faces.
    mesh.faceIndices.resize(mesh.faces.size());
    return mesh;
}

float Length(const Float3& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

TEST(Import3dsNormals, CubeWithSixSmoothingGroupsSplitsEveryCorner) {
    SceneMesh mesh = Cube(true);
    ComputeNormals(mesh, true);
    // Each of the 8 corners touches three sides in three different groups: 8 * 3 = 24.
    ASSERT_EQ(mesh.positions.size(), 24u);
    EXPECT_EQ(mesh.normals.size(), 24u);
    // Cube never fills uv2, yet it must end up with as many entries as there are vertices.
    EXPECT_EQ(mesh.uv2.size(), 24u);
    for (size_t k = 0; k < mesh.faces.size(); ++k) {
        const MeshFace& f = mesh.faces[k];
        EXPECT_NEAR(Length(f.normal), 1.0f, 1e-6);
        for (uint16_t v : {f.a, f.b, f.c}) {
            // Flat shading: every corner carries its side's normal.
            EXPECT_NEAR(mesh.normals[v].x, f.normal.x, 1e-6);
            EXPECT_NEAR(mesh.normals[v].y, f.normal.y, 1e-6);
            EXPECT_NEAR(mesh.normals[v].z, f.normal.z, 1e-6);
        }
        EXPECT_EQ(mesh.faceIndices[k].a, f.a);
        EXPECT_EQ(mesh.faceIndices[k].c, f.c);
    }
    // Outward normals: the side at x = 1 faces +x.
    EXPECT_NEAR(mesh.faces[10].normal.x, 1.0f, 1e-6);
}

TEST(Import3dsNormals, OneSmoothingGroupKeepsTheVertices) {
    SceneMesh mesh = Cube(false);
    ComputeNormals(mesh, true);
    ASSERT_EQ(mesh.positions.size(), 8u);
    for (size_t v = 0; v < 8; ++v) {
        Float3 sum;
        for (const MeshFace& f : mesh.faces) {
            // Adds a face's normal once for each triangle that uses the vertex. Vertex 1 meets two
            // triangles on the x = 1 side but one on each of its other two sides, so its sum is
            // (2, -1, -1) and the normal leans towards +x.
            for (uint16_t c : {f.a, f.b, f.c}) {
                if (c != v) continue;
                sum.x += f.normal.x;
                sum.y += f.normal.y;
                sum.z += f.normal.z;
            }
        }
        const float l = Length(sum);
        EXPECT_NEAR(mesh.normals[v].x, sum.x / l, 1e-6);
        EXPECT_NEAR(mesh.normals[v].y, sum.y / l, 1e-6);
        EXPECT_NEAR(mesh.normals[v].z, sum.z / l, 1e-6);
    }
}

TEST(Import3dsNormals, ModeOneNeverSplitsAndLeavesTangents) {
    ModelScene3DS scene;
    scene.meshes.push_back(Cube(true));
    scene.normalsMode = 1;
    scene.ComputeMeshNormals();
    const SceneMesh& mesh = scene.meshes[0];
    EXPECT_EQ(mesh.positions.size(), 8u);
    for (size_t v = 0; v < 8; ++v) {
        EXPECT_NEAR(Length(mesh.normals[v]), 1.0f, 1e-6);
        // In mode 1 the tangent arrays are sized but stay zero.
        EXPECT_EQ(mesh.tangents[v].x, 0.0f);
        EXPECT_EQ(mesh.binormals[v].y, 0.0f);
    }

    // A fresh cube is needed, because the first pass has already filled the normals of the old
    // one.
    scene.meshes[0] = Cube(true);
    // Mode 3 leaves the mesh untouched: no split and no normals.
    scene.normalsMode = 3;
    scene.ComputeMeshNormals();
    EXPECT_EQ(scene.meshes[0].positions.size(), 8u);
    EXPECT_EQ(scene.meshes[0].normals.size(), 0u);
}

TEST(Import3dsNormals, DegenerateFaceAndUnusedVertex) {
    SceneMesh mesh;
    mesh.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {9, 9, 9}};
    MeshFace good, flat;
    good.a = 0, good.b = 1, good.c = 2;
    flat.a = 0, flat.b = 1, flat.c = 3;  // corners 1 and 3 coincide
    mesh.faces = {good, flat};
    mesh.faceIndices.resize(2);
    ComputeNormals(mesh, true);
    EXPECT_EQ(Length(mesh.faces[1].normal), 0.0f);
    EXPECT_NEAR(mesh.normals[0].z, 1.0f, 1e-6);  // only the good face counts
    // Vertex 3 belongs only to the flat face and vertex 4 to no face. Their sums have zero length
    // and must stay zero, where a division by that length would give NaN.
    EXPECT_EQ(Length(mesh.normals[3]), 0.0f);
    EXPECT_EQ(Length(mesh.normals[4]), 0.0f);
}

TEST(Import3dsNormals, SplittingStopsAtTheVertexLimit) {
    SceneMesh mesh;
    // Leaves room for exactly two more vertices.
    mesh.positions.resize(kMaxMeshVertices - 2);
    mesh.positions[1] = {1, 0, 0};
    mesh.positions[2] = {0, 1, 0};
    for (int32_t g = 0; g < 10; ++g) {
        MeshFace f;
        f.a = 0, f.b = 1, f.c = 2, f.smoothing = g;
        mesh.faces.push_back(f);
    }
    mesh.faceIndices.resize(mesh.faces.size());
    ComputeNormals(mesh, true);
    EXPECT_EQ(mesh.positions.size(), kMaxMeshVertices);
    EXPECT_EQ(mesh.normals.size(), kMaxMeshVertices);
    // The first group keeps the original vertex 0, and groups 1 and 2 take the two free places.
    // Group 3 finds the mesh full, so its face stays on vertex 0. Copies of vertex 0 come before
    // those of vertices 1 and 2, which get none.
    EXPECT_EQ(mesh.faces[1].a, kMaxMeshVertices - 2);
    EXPECT_EQ(mesh.faces[2].a, kMaxMeshVertices - 1);
    EXPECT_EQ(mesh.faces[3].a, 0);
}

TEST(Import3dsNormals, GroupsAreNumberedByFirstAppearance) {
    // Few faces take the short search, many take the sorted path; both number alike.
    for (size_t faceCount : {size_t{5}, size_t{40}, size_t{4000}}) {
        SceneMesh mesh;
        mesh.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        const int32_t pattern[5] = {5, 3, 5, 9, 3};
        for (size_t k = 0; k < faceCount; ++k) {
            MeshFace f;
            f.a = 0, f.b = 1, f.c = 2, f.smoothing = pattern[k % 5];
            mesh.faces.push_back(f);
        }
        mesh.faceIndices.resize(faceCount);
        ComputeNormals(mesh, true);
        // Three vertices times the three distinct values 5, 3 and 9.
        ASSERT_EQ(mesh.positions.size(), 9u) << faceCount;
        for (size_t k = 0; k < faceCount; ++k) {
            const int32_t value = pattern[k % 5];
            const uint16_t group = value == 5 ? 0 : value == 3 ? 1 : 2;
            const MeshFace& f = mesh.faces[k];
            // Copies are appended vertex by vertex: 3 and 4 belong to vertex 0, 5 and 6 to vertex
            // 1, 7 and 8 to vertex 2. Group 1 therefore gets 2 + 1 = 3, 4 + 1 = 5 and 6 + 1 = 7.
            EXPECT_EQ(f.a, group == 0 ? 0 : 2 + group) << faceCount;
            EXPECT_EQ(f.b, group == 0 ? 1 : 4 + group) << faceCount;
            EXPECT_EQ(f.c, group == 0 ? 2 : 6 + group) << faceCount;
        }
    }
}

TEST(Import3dsNormals, OneVertexInEveryGroupStaysFast) {
    // 65,535 faces share a corner, each in its own group: the mesh fills up and stops.
    SceneMesh mesh;
    mesh.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    for (int32_t k = 0; k < 65535; ++k) {
        MeshFace f;
        // Values fall as faces go on, so sorted order is the reverse of first appearance and
        // numbering by sorted value would fail the checks below.
        f.a = 0, f.b = 1, f.c = 2, f.smoothing = 65535 - k;
        mesh.faces.push_back(f);
    }
    mesh.faceIndices.resize(mesh.faces.size());
    ComputeNormals(mesh, true);
    EXPECT_EQ(mesh.positions.size(), kMaxMeshVertices);
    // Face k gets vertex k + 2, starting at 3 for face 1. Face 65533 takes 65535, the highest
    // 16-bit index, and the next face finds no room.
    EXPECT_EQ(mesh.faces[65533].a, 65535);
    EXPECT_EQ(mesh.faces[65534].a, 0);
}

TEST(Import3dsTangents, FlatQuadFollowsItsTextureAxes) {
    SceneMesh mesh;
    mesh.positions = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
    mesh.uv = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    MeshFace f1, f2;
    f1.a = 0, f1.b = 1, f1.c = 2;
    f2.a = 0, f2.b = 2, f2.c = 3;
    mesh.faces = {f1, f2};
    mesh.faceIndices.resize(2);
    ComputeNormals(mesh, true);
    // Must follow ComputeNormals, because the vertex binormals are built from the vertex normals.
    ComputeTangents(mesh);
    // The quad is 2 units wide while u goes from 0 to 1. Face tangents keep this length; the
    // vertex tangents are normalised.
    EXPECT_FLOAT_EQ(mesh.faces[0].tangent.x, 2.0f);  // position change per unit of u
    EXPECT_FLOAT_EQ(mesh.faces[0].binormal.y, 2.0f);
    for (size_t v = 0; v < 4; ++v) {
        EXPECT_NEAR(mesh.tangents[v].x, 1.0f, 1e-6);
        EXPECT_NEAR(mesh.normals[v].z, 1.0f, 1e-6);
        // The cross product of +x and +z is -y, so the vertex binormal points against the face
        // binormal, which follows +v.
        EXPECT_NEAR(mesh.binormals[v].y, -1.0f, 1e-6);  // tangent x normal
    }
}

TEST(Import3dsTangents, TextureTriangleWithoutAreaGivesNonFiniteTangents) {
    SceneMesh mesh;
    mesh.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // Three equal texture points make the u and v differences 0, and the tangent is divided by
    // their zero area.
    mesh.uv = {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}};
    MeshFace f;
    f.a = 0, f.b = 1, f.c = 2;
    mesh.faces = {f};
    mesh.faceIndices.resize(1);
    ComputeNormals(mesh, true);
    ComputeTangents(mesh);
    EXPECT_FALSE(std::isfinite(mesh.faces[0].tangent.x));
    // The value carries through to the vertex, so code that uses tangents has to expect infinity
    // or NaN here.
    EXPECT_FALSE(std::isfinite(mesh.tangents[0].x));
}

TEST(Import3dsNormals, LoadedSceneGetsNormalsAndTangents) {
    // One mesh of 4 by 4 cells has 5 * 5 = 25 vertices, with a new smoothing group after two rows.
    const std::vector<uint8_t> bytes = GeneratedScene(1, 4, 4, 2);
    ModelScene3DS scene;
    ASSERT_TRUE(Load(scene, bytes));
    const SceneMesh& mesh = scene.meshes.at(0);
    // Two smoothing bands share one row of vertices, which splits once.
    EXPECT_EQ(mesh.positions.size(), 25u + 5u);
    for (const Float3& n : mesh.normals) EXPECT_NEAR(Length(n), 1.0f, 1e-5);
    // Loading alone yields unit tangents, so the default normalsMode of 2 computes them as well as
    // the normals.
    for (const Float3& t : mesh.tangents) EXPECT_NEAR(Length(t), 1.0f, 1e-5);
}

}  // namespace
