// A small writer of 3DS chunks, for building scene files in tests, seeds and benchmarks.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Builds 3DS data in memory as nested chunks, with helpers that write whole objects and scenes.
// ChunkWriter appends little-endian values to one buffer while a stack remembers where the length
// of each open chunk lies; each Begin needs its End, innermost first, or a zero length stays in
// the output. WrittenMesh holds a mesh as plain lists: Triangle and GridMesh fill one, and
// WriteMeshObject turns it into chunks. The material, mesh, camera and light helpers expect the
// chunks around them to be open already, as GeneratedScene does before it returns the finished
// bytes.
class ChunkWriter {
public:
    std::vector<uint8_t> bytes;

    ChunkWriter& Begin(uint16_t id) {
        U16(id);
        // Taken after the id has been written, so it is the offset of the length field; the zero
        // that follows holds the place until End knows the size.
        open.push_back(bytes.size());
        return U32(0);
    }
    // Closes the innermost chunk; its length counts its 6-byte header.
    ChunkWriter& End() {
        // Needs an open chunk: back() on an empty vector is undefined.
        const size_t lengthAt = open.back();
        open.pop_back();
        // The chunk starts two bytes before its length field. An empty chunk at offset 0 has
        // lengthAt 2 and 6 bytes in the buffer, so its length is 6 - 0 = 6.
        Patch32(lengthAt, static_cast<uint32_t>(bytes.size() - (lengthAt - 2)));
        return *this;
    }
    ChunkWriter& U8(uint8_t v) {
        bytes.push_back(v);
        return *this;
    }
    // Low byte first: 0x1234 is stored as 34 12. The wider integers and the floats are built on
    // this, so the byte order is settled here whatever the machine.
    ChunkWriter& U16(uint16_t v) { return U8(v & 0xFF).U8(v >> 8); }
    ChunkWriter& I16(int16_t v) { return U16(static_cast<uint16_t>(v)); }
    ChunkWriter& U32(uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
    ChunkWriter& I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
    ChunkWriter& F32(float f) {
        uint32_t v;
        // Copies the bits without converting the value: 1.0f becomes 0x3F800000 and is stored as
        // 00 00 80 3F.
        std::memcpy(&v, &f, 4);
        return U32(v);
    }
    // Text ends with a zero byte and has no length in front, so an empty string still takes one
    // byte.
    ChunkWriter& Str(const std::string& s) {
        for (char c : s) U8(static_cast<uint8_t>(c));
        return U8(0);
    }
    // A chunk with no content but its header.
    ChunkWriter& Empty(uint16_t id) { return Begin(id).End(); }
    // Overwrites four bytes that must already be in the buffer; it never makes the buffer longer.
    void Patch32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }

private:
    // Offsets rather than pointers, because `bytes` may move in memory as it grows.
    std::vector<size_t> open;
};

// Corner numbers are 16 bits wide, as in the file. The smoothing value is not stored beside them
// but in a separate chunk, in the order of the faces.
struct WrittenFace {
    uint16_t a, b, c;
    int32_t smoothing;
};

struct WrittenMesh {
    std::string name;
    std::vector<float> positions;  // x, y, z per vertex
    std::vector<float> uv;         // u, v per vertex; empty for none
    std::vector<WrittenFace> faces;
    bool writeSmoothing = true;
    bool writeMatrix = true;
    float matrix[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};            // axes and origin
    // Each entry pairs a material's name with the positions in `faces` it covers. The name is
    // written as it stands and not checked, so tests can name materials that do not exist.
    std::vector<std::pair<std::string, std::vector<uint16_t>>> groups;  // material groups
};

// One triangle in the XY plane, smoothing group 1.
inline WrittenMesh Triangle(const std::string& name) {
    WrittenMesh m;
    m.name = name;
    m.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    m.faces = {{0, 1, 2, 1}};
    return m;
}

inline void WriteMaterial(ChunkWriter& w, const std::string& name, uint8_t r, uint8_t g, uint8_t b,
                          const std::string& textureFile = "") {
    w.Begin(0xAFFF);
    w.Begin(0xA000).Str(name).End();
    // Whole-number halves: 255 becomes 127 and 1 becomes 0.
    w.Begin(0xA010).Begin(0x0011).U8(r / 2).U8(g / 2).U8(b / 2).End().End();
    w.Begin(0xA020).Begin(0x0011).U8(r).U8(g).U8(b).End().End();
    w.Begin(0xA030).Begin(0x0011).U8(255).U8(255).U8(255).End().End();
    w.Begin(0xA040).Begin(0x0030).I16(40).End().End();
    w.Begin(0xA050).Begin(0x0030).I16(0).End().End();
    w.Begin(0xA100).I16(3).End();
    // Without a file name no map chunk is written at all, which differs from a map with an empty
    // name.
    if (!textureFile.empty()) {
        w.Begin(0xA200).Begin(0x0030).I16(100).End().Begin(0xA300).Str(textureFile).End().End();
    }
    w.End();
}

inline void WriteMeshObject(ChunkWriter& w, const WrittenMesh& m) {
    w.Begin(0x4000).Str(m.name);
    w.Begin(0x4100);
    // Counts are 16 bits wide, so a mesh may have at most 65535 vertices; 65536 would be written
    // as 0. The texel and face counts have the same limit.
    w.Begin(0x4110).U16(static_cast<uint16_t>(m.positions.size() / 3));
    for (float f : m.positions) w.F32(f);
    w.End();
    if (!m.uv.empty()) {
        w.Begin(0x4140).U16(static_cast<uint16_t>(m.uv.size() / 2));
        for (float f : m.uv) w.F32(f);
        w.End();
    }
    if (m.writeMatrix) {
        w.Begin(0x4160);
        for (float f : m.matrix) w.F32(f);
        w.End();
    }
    // This chunk stays open after the face records, because the group and smoothing chunks are its
    // children and must lie within its length.
    w.Begin(0x4120).U16(static_cast<uint16_t>(m.faces.size()));
    for (const WrittenFace& f : m.faces) w.U16(f.a).U16(f.b).U16(f.c).U16(7);
    for (const auto& group : m.groups) {
        w.Begin(0x4130).Str(group.first).U16(static_cast<uint16_t>(group.second.size()));
        for (uint16_t face : group.second) w.U16(face);
        w.End();
    }
    if (m.writeSmoothing) {
        w.Begin(0x4150);
        for (const WrittenFace& f : m.faces) w.I32(f.smoothing);
        w.End();
    }
    w.End();  // faces
    w.End();  // mesh
    w.End();  // object
}

inline void WriteCameraObject(ChunkWriter& w, const std::string& name, const float position[3],
                              const float target[3], float bank, float lens, float nearPlane,
                              float farPlane) {
    w.Begin(0x4000).Str(name).Begin(0x4700);
    for (int i = 0; i < 3; ++i) w.F32(position[i]);
    for (int i = 0; i < 3; ++i) w.F32(target[i]);
    w.F32(bank).F32(lens);
    // The near and far planes are a child chunk, written after the eight floats of the camera
    // itself.
    w.Begin(0x4720).F32(nearPlane).F32(farPlane).End();
    w.End().End();
}

inline void WriteLightObject(ChunkWriter& w, const std::string& name, const float position[3],
                             const float colour[3]) {
    w.Begin(0x4000).Str(name).Begin(0x4600);
    for (int i = 0; i < 3; ++i) w.F32(position[i]);
    // The colour goes in as three floats under 0x0010, whereas WriteMaterial stores bytes under
    // 0x0011.
    w.Begin(0x0010).F32(colour[0]).F32(colour[1]).F32(colour[2]).End();
    w.Begin(0x465A).F32(900.0f).End();
    w.End().End();
}

// A grid of columns x rows quads in the z = 0 plane, with texture coordinates; each band of
// `bandRows` rows has its own smoothing value so that shared edges split.
inline WrittenMesh GridMesh(const std::string& name, int columns, int rows, int bandRows) {
    WrittenMesh m;
    m.name = name;
    // Runs to `rows` and `columns` inclusive, since n quads in a line need n + 1 vertices: a grid
    // of 2 x 1 quads has 3 x 2 = 6.
    for (int y = 0; y <= rows; ++y) {
        for (int x = 0; x <= columns; ++x) {
            // The third coordinate takes steps of 0.1 from 0 to 0.4: x = 1, y = 0 gives 7 % 5 = 2,
            // so 0.2.
            m.positions.insert(m.positions.end(), {static_cast<float>(x), static_cast<float>(y),
                                                   static_cast<float>((x * 7 + y * 3) % 5) * 0.1f});
            // Runs from 0 to 1 across the grid; columns and rows have to be at least 1 for the
            // divisions.
            m.uv.insert(m.uv.end(),
                        {x / static_cast<float>(columns), y / static_cast<float>(rows)});
        }
    }
    const int stride = columns + 1;
    for (int y = 0; y < rows; ++y) {
        // One bit per band: with bandRows 2, rows 0 and 1 get 1, rows 2 and 3 get 2. The remainder
        // starts over after 31 bands and so keeps clear of the sign bit. bandRows must not be 0.
        const int32_t group = 1 << ((y / bandRows) % 31);
        for (int x = 0; x < columns; ++x) {
            const uint16_t v0 = static_cast<uint16_t>(y * stride + x);
            const uint16_t v1 = static_cast<uint16_t>(v0 + 1);
            const uint16_t v2 = static_cast<uint16_t>(v0 + stride);
            const uint16_t v3 = static_cast<uint16_t>(v2 + 1);
            // Both triangles share the diagonal from v0 to v3 and turn the same way, so their
            // normals point to the same side.
            m.faces.push_back({v0, v1, v3, group});
            m.faces.push_back({v0, v3, v2, group});
        }
    }
    return m;
}

// A whole scene: two materials, `meshCount` grid meshes, a camera and a light, and one
// keyframer node per mesh with a short position and rotation track.
inline std::vector<uint8_t> GeneratedScene(int meshCount, int columns, int rows, int bandRows) {
    ChunkWriter w;
    w.Begin(0x4D4D);
    w.Begin(0x0002).U32(3).End();
    w.Begin(0x3D3D);
    w.Begin(0x3D3E).U32(3).End();
    WriteMaterial(w, "Stone", 200, 180, 160, "stone.jpg");
    WriteMaterial(w, "Glow \"green\"", 20, 240, 60);
    for (int i = 0; i < meshCount; ++i) {
        WrittenMesh m = GridMesh("Grid" + std::to_string(i), columns, rows, bandRows);
        m.matrix[9] = static_cast<float>(i * 10);  // origin x
        std::vector<uint16_t> firstHalf, secondHalf;
        // The first half of the faces goes to one material and the rest to the other; for an odd
        // count the second half is one longer.
        for (size_t f = 0; f < m.faces.size(); ++f) {
            (f < m.faces.size() / 2 ? firstHalf : secondHalf).push_back(static_cast<uint16_t>(f));
        }
        m.groups.push_back({"Stone", firstHalf});
        // The name has to match the material above letter for letter, quotes included, or the
        // group names no material.
        m.groups.push_back({"Glow \"green\"", secondHalf});
        // Moves only the x values, hence the step of 3, by the same amount as the origin in the
        // matrix, so the meshes lie side by side.
        for (size_t v = 0; v < m.positions.size(); v += 3) m.positions[v] += i * 10.0f;
        WriteMeshObject(w, m);
    }
    const float eye[3] = {0, -50, 20}, target[3] = {0, 0, 0};
    WriteCameraObject(w, "Camera01", eye, target, 0.0f, 35.0f, 1.0f, 5000.0f);
    const float lamp[3] = {10, 10, 40}, white[3] = {1, 0.9f, 0.8f};
    WriteLightObject(w, "Omni01", lamp, white);
    w.End();  // editor
    w.Begin(0xB000);
    w.Begin(0xB00A).U16(5).Str("MAXSCENE").U32(100).End();
    w.Begin(0xB008).U32(0).U32(100).End();
    for (int i = 0; i < meshCount; ++i) {
        w.Begin(0xB002);
        w.Begin(0xB030).I16(static_cast<int16_t>(i)).End();
        // The same name as the mesh written above, which ties the node to it.
        w.Begin(0xB010).Str("Grid" + std::to_string(i)).U16(0).U16(0).I16(-1).End();
        w.Begin(0xB013).F32(0).F32(0).F32(0).End();
        // The last number of the header is the key count and must match the keys that follow. Each
        // key starts with its frame, here 0 and 50.
        w.Begin(0xB020).U16(0).U32(0).U32(100).U32(2);
        w.U32(0).U16(0).F32(i * 10.0f).F32(0).F32(0);
        // By frame 50 the mesh has moved from y 0 to 5, while x stays at the mesh's own offset.
        w.U32(50).U16(0).F32(i * 10.0f).F32(5).F32(0);
        w.End();
        w.Begin(0xB021).U16(0).U32(0).U32(100).U32(2);
        w.U32(0).U16(0).F32(0).F32(0).F32(0).F32(1);
        // Angle first and then the axis: 0.5 about z.
        w.U32(50).U16(0).F32(0.5f).F32(0).F32(0).F32(1);
        w.End();
        w.Begin(0xB022).U16(0).U32(0).U32(100).U32(1);
        w.U32(0).U16(0).F32(1).F32(1).F32(1);
        w.End();
        w.End();
    }
    w.End();  // keyframer
    w.End();  // main
    return w.bytes;
}
