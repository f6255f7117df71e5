// The editor part of a 3DS file: materials, meshes, lights and cameras.
#include <algorithm>
#include <cstring>
#include <utility>

#include "import3ds/model_scene_3ds.h"

namespace {
// The nesting Parse follows: main holds the editor chunk, which holds materials and objects, and
// an object holds a name followed by a mesh, light or camera.
constexpr uint16_t kChunkMain = 0x4D4D;
constexpr uint16_t kChunkEditor = 0x3D3D;
constexpr uint16_t kChunkMaterial = 0xAFFF;
constexpr uint16_t kChunkObject = 0x4000;
constexpr uint16_t kChunkMesh = 0x4100;
constexpr uint16_t kChunkLight = 0x4600;
constexpr uint16_t kChunkCamera = 0x4700;

// Record sizes in the file: three floats, two floats, and four 16-bit numbers. They turn the bytes
// left in a chunk into the largest count it can hold.
constexpr uint32_t kVertexBytes = 12;
constexpr uint32_t kTexelBytes = 8;
constexpr uint32_t kFaceBytes = 8;

// Every per-vertex list follows the vertex count.
void ResizeVertexLists(SceneMesh& mesh, size_t n) {
    // Equal lengths let a test against positions.size() guard uv and uv2 as well.
    mesh.ForEachVertexList([n](auto& list) { list.resize(n); });
}

// Faces naming a vertex the mesh does not have cannot be drawn or shaded; they go.
void DropFacesOutsideMesh(SceneMesh& mesh) {
    // Compacts both lists in place and keeps their order. With 4 vertices, faces (0,1,2), (1,2,4),
    // (0,2,3) lose the second, and the third moves to slot 1. Both lists must have the same length
    // on entry, as ReadFaces leaves them.
    const size_t count = mesh.positions.size();
    size_t kept = 0;
    for (size_t k = 0; k < mesh.faces.size(); ++k) {
        const MeshFace& face = mesh.faces[k];
        if (face.a >= count || face.b >= count || face.c >= count) continue;
        mesh.faces[kept] = face;
        mesh.faceIndices[kept] = FaceCorners{face.a, face.b, face.c};
        ++kept;
    }
    mesh.faces.resize(kept);
    mesh.faceIndices.resize(kept);
}
}  // namespace

// Walks the editor chunk twice, then reads the keyframer. Finding the editor chunk is enough for
// success, even if it holds no objects; otherwise loadFailure names what was missing.
bool ModelScene3DS::Parse() {
    bool result = false;
    const ChunkHeader main = ReadChunkHeader();
    ChunkHeader editor = WantedChunk(kChunkEditor);
    if (main.id == kChunkMain && FindChunk(editor, main)) {
        SeekTo(editor.start);
        ChunkHeader material = WantedChunk(kChunkMaterial);
        while (FindChunk(material, editor)) {
            ReadMaterial(material);
            // Continues after this material however far ReadMaterial got, including when it gave
            // the material up.
            SeekTo(material.end);
        }

        // A second pass from the start, because meshes look up materials by name and the file may
        // place an object ahead of the material it uses.
        SeekTo(editor.start);
        ChunkHeader object = WantedChunk(kChunkObject);
        while (FindChunk(object, editor)) {
            // FindChunk left position at the payload, which starts with the name. ReadMesh,
            // ReadLight and ReadCamera pick it up from objectName, so it must be read before they
            // run.
            ReadString(objectName, 99);
            const ChunkHeader first = ReadChunkHeader();
            if (first.id == kChunkMesh) {
                ReadMesh(first);
            } else if (first.id == kChunkLight) {
                ReadLight(first);
            } else if (first.id == kChunkCamera) {
                ReadCamera(first);
            }
            // Just the first chunk after the name is examined; anything else in the object is
            // stepped over here.
            SeekTo(object.end);
        }

        ReadKeyframer(main);
        result = true;
        // The main chunk claims more bytes than there are, for example an end of 5000 in 4200
        // bytes. What could be read is kept and the load still succeeds.
        dataEndedEarly = main.end > size;
    } else {
        loadFailure = main.id != kChunkMain ? "no main chunk (4D4D) at the start: not a 3DS file"
                      : !main.valid         ? "the main chunk has no valid length"
                                            : "no editor chunk (3D3D) in the main chunk";
    }
    position = 0;
    readError = false;
    objectName[0] = 0;
    if (result) {
        // Pairs meshes and nodes by index: with 3 meshes and 5 nodes, nodes 0 to 2 lose their keys
        // and nodes 3 and 4 keep theirs. Assigning new vectors gives the memory back, which
        // clear() would not.
        const size_t paired = std::min(meshes.size(), nodes.size());
        for (size_t i = 0; i < paired; ++i) {
            nodes[i].pivots = std::vector<PivotEntry>();
            nodes[i].rotationKeys = std::vector<RotationKey>();
            nodes[i].positionKeys = std::vector<PositionKey>();
        }
    }
    return result;
}

// Collects into a local record that joins the list at the very end, so an early return adds
// nothing. If a sub-chunk occurs twice, the later value replaces the earlier one.
void ModelScene3DS::ReadMaterial(const ChunkHeader& chunk) {
    SceneMaterial material;
    SeekTo(chunk.start);
    ChunkHeader h = ReadChunkHeader();
    while (h.valid && h.end <= chunk.end) {
        switch (h.id) {
            case 0xA000: {
                char name[30];
                ReadString(name, sizeof name);
                material.name = name;
                break;
            }
            case 0xA010:
                // The colour sits one level down, in a chunk of its own inside this one, so the
                // inner header is read and handed to ReadColour.
                material.ambient = ReadColour(ReadChunkHeader());
                break;
            case 0xA020:
                material.diffuse = ReadColour(ReadChunkHeader());
                break;
            case 0xA030:
                material.specular = ReadColour(ReadChunkHeader());
                break;
            case 0xA040:
                // Percent chunks are not limited by the format: a stored 150 arrives as 1.5 and is
                // cut to 1.0.
                material.shininess = std::clamp(ReadPercent(ReadChunkHeader()), 0.0f, 1.0f);
                break;
            case 0xA050:
                material.transparency = std::clamp(ReadPercent(ReadChunkHeader()), 0.0f, 1.0f);
                break;
            case 0xA085:
                material.shading = 0;
                break;
            case 0xA100: {
                const int16_t shading = ReadInt16();
                // A value outside 0 to 4 is ignored and the shading set before it stays.
                if (shading >= 0 && shading <= 4) material.shading = shading;
                break;
            }
            case 0xA200:
                ReadMap(h, material.maps[kMapTexture]);
                break;
            case 0xA33A:
                ReadMap(h, material.maps[kMapTexture2]);
                break;
            case 0xA210:
                ReadMap(h, material.maps[kMapOpacity]);
                break;
            case 0xA230:
                ReadMap(h, material.maps[kMapBump]);
                break;
            case 0xA204:
                ReadMap(h, material.maps[kMapSpecular]);
                break;
            // Read in a fixed order, strength first and then the file name chunk, unlike the other
            // maps, which go through ReadMap and accept any order.
            case 0xA220: {
                const ChunkHeader strength = ReadChunkHeader();
                material.maps[kMapReflection].strength = ReadPercent(strength);
                // Moves to the end of the strength chunk, since ReadPercent reads nothing when the
                // id is not one of its two forms.
                SeekTo(strength.end);
                if (ReadChunkHeader().id != 0xA300) return;  // dropped: no file name follows
                char fileName[30];
                if (ReadString(fileName, sizeof fileName) == 0) {
                    std::strcpy(material.maps[kMapReflection].name, "auto");
                }
                break;
            }
            default:
                break;
        }
        SeekTo(h.end);
        h = ReadChunkHeader();
    }
    if (materials.size() >= kMaxSceneRecords) {
        recordsDropped = true;
        return;
    }
    // Taken just before the append, so index equals the material's place in the list, with no gaps
    // for dropped ones.
    material.index = static_cast<int32_t>(materials.size());
    materials.push_back(std::move(material));
}

// The limit is tested before anything is read, so a surplus mesh costs no memory. Vertices, faces
// and texture coordinates may come in any order, which is why faces are checked against the
// vertices after the loop.
void ModelScene3DS::ReadMesh(const ChunkHeader& chunk) {
    if (meshes.size() >= kMaxSceneRecords) {
        recordsDropped = true;
        return;
    }
    SceneMesh mesh;
    mesh.name = objectName;
    SeekTo(chunk.start);
    ChunkHeader h = ReadChunkHeader();
    while (h.valid && h.end <= chunk.end) {
        switch (h.id) {
            case 0x4110: {
                // A count larger than the chunk can hold is cut to what it holds.
                const uint32_t n = std::min<uint32_t>(ReadUint16(), BytesLeftIn(h) / kVertexBytes);
                // A count of 1000 in a chunk with room for 120 bytes of vertices becomes 10, so a
                // corrupt count cannot force a large allocation.
                ResizeVertexLists(mesh, n);
                for (Float3& p : mesh.positions) {
                    p.x = ReadFloat();
                    p.y = ReadFloat();
                    p.z = ReadFloat();
                }
                break;
            }
            case 0x4120:
                ReadFaces(h, mesh);
                break;
            case 0x4140: {
                const uint32_t n = std::min<uint32_t>(ReadUint16(), BytesLeftIn(h) / kTexelBytes);
                // Coordinates that come before the vertices need lists to go into; a later vertex
                // chunk then sets the final size.
                if (mesh.positions.empty()) ResizeVertexLists(mesh, n);
                mesh.hasTextureCoordinates = true;
                for (uint32_t i = 0; i < n; ++i) {
                    Float2 t;
                    t.u = ReadFloat();
                    t.v = ReadFloat();
                    // Surplus pairs are read and thrown away. With 8 vertices and 10 pairs the
                    // last two go nowhere; with 10 vertices and 8 pairs the last two vertices keep
                    // the values they had.
                    if (i < mesh.positions.size()) mesh.uv[i] = mesh.uv2[i] = t;
                }
                break;
            }
            case 0x4160:
                // The file stores four rows of three floats. The fourth column is filled with 0,
                // 0, 0, 1 to make a 4 x 4 matrix, so the file's last row lands in elements 12 to
                // 14.
                for (int row = 0; row < 4; ++row) {
                    for (int column = 0; column < 3; ++column) {
                        mesh.matrix[row * 4 + column] = ReadFloat();
                    }
                    mesh.matrix[row * 4 + 3] = row == 3 ? 1.0f : 0.0f;
                }
                break;
            default:
                break;
        }
        SeekTo(h.end);
        h = ReadChunkHeader();
    }
    // Has to wait until all sub-chunks are read: the vertex count may still change, and material
    // and smoothing lists address faces by their original numbers.
    DropFacesOutsideMesh(mesh);
    meshes.push_back(std::move(mesh));
}

// The payload is a count, the face records and then sub-chunks that refer to those faces by
// number. Both face lists are sized together here, as DropFacesOutsideMesh requires.
void ModelScene3DS::ReadFaces(const ChunkHeader& chunk, SceneMesh& mesh) {
    SeekTo(chunk.start);
    const uint32_t n = std::min<uint32_t>(ReadUint16(), BytesLeftIn(chunk) / kFaceBytes);
    mesh.faceIndices.resize(n);
    mesh.faces.resize(n);
    for (uint32_t k = 0; k < n; ++k) {
        MeshFace& face = mesh.faces[k];
        face.a = ReadUint16();
        face.b = ReadUint16();
        face.c = ReadUint16();
        ReadUint16();  // edge visibility flags
        // Stays in force for faces that no smoothing list covers.
        face.smoothing = 1;
        mesh.faceIndices[k] = FaceCorners{face.a, face.b, face.c};
    }

    // The sub-chunks follow directly after the last face record, so no seek comes before this
    // read.
    ChunkHeader h = ReadChunkHeader();
    while (h.valid && h.end <= chunk.end) {
        if (h.id == 0x4130) {
            char name[20];
            const int length = ReadString(name, sizeof name);
            // Works because Parse has loaded all materials by now. For a negative result nothing
            // joins mesh.materials, but the faces listed below still receive that negative number.
            const int material = FindMaterial(name, static_cast<size_t>(length));
            if (material >= 0) mesh.materials.push_back(material);
            // No more face numbers than the chunk holds.
            const uint32_t count = std::min<uint32_t>(ReadUint16(), BytesLeftIn(h) / 2);
            for (uint32_t i = 0; i < count; ++i) {
                const uint16_t face = ReadUint16();
                // Numbers beyond the face list are ignored, and a face listed under two materials
                // keeps the later one.
                if (face < mesh.faces.size()) mesh.faces[face].material = material;
            }
        } else if (h.id == 0x4150) {
            // One 32-bit value per face, in face order. A short list leaves the remaining faces
            // with the value set above.
            const size_t count = std::min<size_t>(mesh.faces.size(), BytesLeftIn(h) / 4);
            for (size_t k = 0; k < count; ++k) mesh.faces[k].smoothing = ReadInt32();
        }
        SeekTo(h.end);
        h = ReadChunkHeader();
    }
}

// The position comes first without a header of its own, so the sub-chunk loop can start only after
// its three floats. Values without a sub-chunk keep the defaults of SceneLight.
void ModelScene3DS::ReadLight(const ChunkHeader& chunk) {
    if (lights.size() >= kMaxSceneRecords) {
        recordsDropped = true;
        return;
    }
    SceneLight light;
    light.name = objectName;
    SeekTo(chunk.start);
    light.position.x = ReadFloat();
    light.position.y = ReadFloat();
    light.position.z = ReadFloat();
    ChunkHeader h = ReadChunkHeader();
    while (h.valid && h.end <= chunk.end) {
        switch (h.id) {
            case 0x0010:
            case 0x0011:
            case 0x0012:
            case 0x0013:
                // Here the colour chunk is a direct child of the light, so its own header is
                // passed, not an inner one as for materials.
                light.colour = ReadColour(h);
                break;
            case 0x4610:
                light.spotTarget.x = ReadFloat();
                light.spotTarget.y = ReadFloat();
                light.spotTarget.z = ReadFloat();
                light.hotspot = ReadFloat();
                light.falloff = ReadFloat();
                break;
            case 0x4659:
                light.innerRange = ReadFloat();
                break;
            case 0x465A:
                light.outerRange = ReadFloat();
                break;
            default:
                break;
        }
        SeekTo(h.end);
        h = ReadChunkHeader();
    }
    lights.push_back(std::move(light));
}

// Eight floats without headers come before the sub-chunks: position, target, bank and lens. All
// eight must be consumed for the next header to be read from the right place.
void ModelScene3DS::ReadCamera(const ChunkHeader& chunk) {
    SceneCamera camera;
    camera.name = objectName;
    SeekTo(chunk.start);
    camera.position.x = ReadFloat();
    camera.position.y = ReadFloat();
    camera.position.z = ReadFloat();
    camera.target.x = ReadFloat();
    camera.target.y = ReadFloat();
    camera.target.z = ReadFloat();
    camera.bank = ReadFloat();
    const float lens = ReadFloat();
    // Turns a lens length into an angle by a simple quotient: a lens of 50 gives 48.
    camera.fieldOfView = 2400.0f / lens;
    ChunkHeader h = ReadChunkHeader();
    while (h.valid && h.end <= chunk.end) {
        // Without this sub-chunk both planes keep the defaults of SceneCamera.
        if (h.id == 0x4720) {
            camera.nearPlane = ReadFloat();
            camera.farPlane = ReadFloat();
        }
        SeekTo(h.end);
        h = ReadChunkHeader();
    }
    // The limit is tested after reading; a surplus camera is discarded and noted in
    // recordsDropped, and the load goes on.
    if (cameras.size() < kMaxSceneRecords)
        cameras.push_back(std::move(camera));
    else
        recordsDropped = true;
}
