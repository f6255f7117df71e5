// 3DS scene import: a chunked 3DS file becomes meshes, materials, lights, cameras and
// keyframe tracks, with vertices in mesh-local space, vertex normals and tangents.
// Parsing works on a private byte buffer, never touches GL and treats the file as untrusted.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/vector3.h"

struct Float2 {
    float u = 0.0f;
    float v = 0.0f;
};

struct Float3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

struct FaceCorners {
    uint16_t a = 0;
    uint16_t b = 0;
    uint16_t c = 0;
};

// --- records: every named thing in a scene is a SceneObject
class SceneObject {
public:
    SceneObject() = default;
    SceneObject(const SceneObject&) = default;
    SceneObject(SceneObject&&) noexcept = default;  // lists of records move, never copy
    SceneObject& operator=(const SceneObject&) = default;
    SceneObject& operator=(SceneObject&&) noexcept = default;
    virtual ~SceneObject() = default;
    virtual const std::string& GetName() const { return name; }  // the record's name
    virtual void SetName(const std::string& n) { name = n; }     // replaces the name
    std::string name;
};

struct MaterialMap {
    float strength = 0.0f;
    char name[256] = {};  // texture file name, zero-terminated
    float uScale = 1.0f;
    float vScale = 1.0f;
    float uOffset = 0.0f;
    float vOffset = 0.0f;
    float rotation = 0.0f;
};

// Slots of SceneMaterial::maps.
enum MaterialMapSlot : int {
    kMapTexture = 0,
    kMapTexture2 = 1,
    kMapOpacity = 2,
    kMapReflection = 3,
    kMapBump = 4,
    kMapSpecular = 5,
    kMapSlotCount = 6,
};

class SceneMaterial : public SceneObject {
public:
    int32_t index = 0;  // position in the scene's material list
    MaterialMap maps[kMapSlotCount];
    Float3 ambient;
    Float3 diffuse;
    Float3 specular;
    float shininess = 0.0f;     // kept in [0, 1]
    float transparency = 0.0f;  // kept in [0, 1]
    int32_t shading = 2;        // 0 to 4
};

struct MeshFace {
    uint16_t a = 0;
    uint16_t b = 0;
    uint16_t c = 0;
    uint16_t unused = 0;
    int32_t smoothing = 1;  // faces smooth together only when these are equal
    Float3 normal;
    Float3 tangent;
    Float3 binormal;
    int32_t material = -1;  // index into the material list, -1 when no material group names it
};

class SceneMesh : public SceneObject {
public:
    std::vector<Float3> positions;
    std::vector<Float3> normals;
    std::vector<Float3> binormals;
    std::vector<Float3> tangents;
    std::vector<Float2> uv;
    std::vector<Float2> uv2;  // copies of uv
    // The six per-vertex lists above always change length together.
    template <typename Operation>
    void ForEachVertexList(Operation operation) {
        operation(positions);
        operation(normals);
        operation(binormals);
        operation(tangents);
        operation(uv);
        operation(uv2);
    }
    std::vector<FaceCorners> faceIndices;
    std::vector<MeshFace> faces;
    // Rows: X axis, Y axis, Z axis, origin; fourth components 0, 0, 0, 1.
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::vector<int32_t> materials;      // materials named by the mesh's material groups
    bool hasTextureCoordinates = false;  // a texture-coordinate chunk was read
};

class SceneLight : public SceneObject {
public:
    Float3 position;
    Float3 colour;
    uint8_t flag = 0;
    Float3 spotTarget;
    float hotspot = 0.0f;
    float falloff = 0.0f;
    float outerRange = 1000.0f;
    float innerRange = 100.0f;
};

class SceneCamera : public SceneObject {
public:
    Float3 position;
    Float3 target;
    float bank = 0.0f;
    float fieldOfView = 80.0f;  // degrees
    float nearPlane = 10.0f;
    float farPlane = 10000.0f;
};

struct PivotEntry {
    float x = 0.0f, y = 0.0f, z = 0.0f, spare = 0.0f;
};

struct RotationKey {
    float x = 0.0f, y = 0.0f, z = 0.0f;  // axis, stored negated
    float angle = 0.0f;
    int32_t frame = 0;
};

struct PositionKey {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    int32_t frame = 0;
};

struct KeyframeNode {
    std::string name;  // the object the node animates; empty when no mesh has that name
    uint32_t positionKeyCount = 0;  // keys read, kept after the key lists are released
    uint32_t rotationKeyCount = 0;
    std::vector<PivotEntry> pivots;
    std::vector<RotationKey> rotationKeys;
    std::vector<PositionKey> positionKeys;
    std::vector<float> frameRotations;  // 4 per frame: axis x, y, z, accumulated angle
    std::vector<float> framePositions;  // 3 per frame
    float pivot[3] = {0, 0, 0};
    float initialRotation[4] = {0, 0, 0, 0};
};

// Row-major 4 x 4 matrix of doubles.
struct Matrix4 {
    double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    void SetIdentity();                         // the identity
    void Set(const double values[16]);          // the 16 values, row by row
    void Scale(double k);                       // every entry times k
    Matrix4 Inverse3x3() const;                 // cofactors / determinant, identity if singular
    Vector3 Transform(const Vector3& v) const;  // upper-left 3 x 3 block times v
};

// --- mesh post-processing
void ComputeNormals(SceneMesh& mesh,
                    bool smoothing);    // face and vertex normals, split by smoothing group
void ComputeTangents(SceneMesh& mesh);  // vertex tangents and binormals from uv

// Most vertices a mesh may hold: corners are 16-bit indices.
constexpr size_t kMaxMeshVertices = 65536;
// Most records kept in any one list of a scene, so a hostile file cannot exhaust memory.
constexpr size_t kMaxSceneRecords = 65536;
// Longest animation kept, in frames.
constexpr uint32_t kMaxAnimationFrames = 65536;
// Most per-frame floats (rotations and positions of all nodes together) a scene may hold.
constexpr size_t kMaxFrameFloats = size_t{1} << 24;

// --- the scene: record lists and the shared post-processing
class ModelScene {
public:
    virtual ~ModelScene() = default;
    virtual bool LoadFile(const char* path) = 0;  // reads a scene file; false when nothing was read
    virtual void Clear();  // empties meshes, lights and materials; normalsMode back to 2

    int FindMaterial(const char* name, size_t length) const;  // first exact match, -1 when none
    int FindMesh(const char* name, size_t length) const;      // first exact match, -1 when none
    void ComputeMeshNormals();                                // applies normalsMode to every mesh

    std::vector<SceneCamera> cameras;
    std::vector<SceneLight> lights;
    std::vector<SceneMesh> meshes;
    std::vector<SceneMaterial> materials;
    std::vector<KeyframeNode> nodes;
    uint32_t animationFrameCount = 0;  // only grows
    int32_t normalsMode = 2;           // 1 normals, 2 smoothing-group normals and tangents
};

struct ChunkHeader {
    uint16_t id = 0;
    uint32_t start = 0;  // first byte after the 6-byte header
    uint32_t end = 0;    // first byte after the chunk; below start when the length is broken
    bool valid = false;  // the length was read and covers at least the header
};

ChunkHeader WantedChunk(uint16_t id);  // the header FindChunk searches for: id only

// --- the 3DS reader
class ModelScene3DS : public ModelScene {
public:
    // loading
    bool LoadFile(const char* path) override;             // whole file into memory, then parse
    bool LoadMemory(const uint8_t* bytes, size_t count);  // parse a file image held by the caller
    // What the last load found beyond its result, for a person reading a file with a tool.
    std::string loadFailure;      // why it returned false, in a few words; empty after a success
    bool dataEndedEarly = false;  // the main chunk reaches past the end of the data: the file
                                  // was cut short and the scene lacks whatever followed
    // A chunk whose length is shorter than its own header cannot be stepped over, so whatever
    // followed it in its parent was not read: the offset of the first such chunk, -1 for none.
    int64_t brokenChunkAt = -1;
    bool recordsDropped = false;  // a list reached kMaxSceneRecords and later records were left out

    // the byte buffer under the reads
    void AttachBuffer(const uint8_t* bytes, uint32_t count);  // reads come from these bytes
    void DetachBuffer();                                      // no buffer, size 0

    // bounds-checked little-endian reads: 0 and readError on failure, position unmoved
    int16_t ReadInt16();
    uint16_t ReadUint16();
    int32_t ReadInt32();
    uint32_t ReadUint32();
    float ReadFloat();
    int8_t ReadInt8();
    uint8_t ReadUint8();
    void SeekTo(uint32_t p);  // clamps to the last byte, clears readError

    // chunks and the small sub-readers shared by the record readers
    ChunkHeader ReadChunkHeader();                                 // id and extent at position
    bool FindChunk(ChunkHeader& want, const ChunkHeader& parent);  // next child with want.id
    int ReadString(char* destination, int limit);              // zero-terminated, at most limit-1
    Float3 ReadColour(const ChunkHeader& chunk);               // float or byte colour chunks
    float ReadPercent(const ChunkHeader& chunk);               // integer or float percentage
    void ReadMap(const ChunkHeader& chunk, MaterialMap& map);  // texture map and its placement
    int32_t ReadKeyHeader();                                   // frame number of a track key

    // editor chunks
    bool Parse();                                 // main and editor chunks, then keyframer
    void ReadMaterial(const ChunkHeader& chunk);  // appends a material unless dropped
    void ReadMesh(const ChunkHeader& chunk);      // appends a mesh named objectName
    void ReadFaces(const ChunkHeader& chunk, SceneMesh& mesh);  // faces, groups, smoothing
    void ReadLight(const ChunkHeader& chunk);                   // appends a light named objectName
    void ReadCamera(const ChunkHeader& chunk);                  // appends a camera named objectName

    // keyframer and mesh local space
    void ReadKeyframer(const ChunkHeader& main);   // object nodes, then the per-mesh passes
    void ReadObjectNode(const ChunkHeader& node);  // pivot, position and rotation tracks
    void BuildFrameRotations(KeyframeNode& node);  // per-frame axis and accumulated angle
    void BuildFramePositions(KeyframeNode& node);  // per-frame interpolated position
    static void MoveToLocalSpace(SceneMesh& mesh, KeyframeNode* node);  // undo the object matrix

    const uint8_t* data = nullptr;
    uint32_t size = 0;
    uint32_t position = 0;
    bool readError = false;
    char objectName[100] = {};
    KeyframeNode nodeBeingFilled;

private:
    // A key track's header (flags, a reserved word, frame count, key count): stores the frame
    // count and returns the key count, cut to what the track's bytes can hold.
    uint32_t ReadTrackHeader(const ChunkHeader& track, uint32_t keyBytes, uint32_t* frames);
    uint32_t BytesLeftIn(
        const ChunkHeader& chunk) const;  // readable bytes from position to its end
    size_t frameFloatsUsed = 0;
};
