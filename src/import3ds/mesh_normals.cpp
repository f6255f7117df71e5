// Face and vertex normals with smoothing-group splitting, and per-vertex tangent frames.
#include <algorithm>
#include <cmath>

#include "import3ds/model_scene_3ds.h"

namespace {
// For every vertex, the faces that use it in face order: one entry per corner.
struct FacesOfVertex {
    std::vector<uint32_t> offsets;  // vertex v's faces are faces[offsets[v] .. offsets[v+1])
    std::vector<uint32_t> faces;

    // Counts the corners at each vertex one slot late, so that the running sum turns the counts
    // into start offsets. Faces (0,1,2) and (0,2,3) over four vertices give offsets 0, 2, 3, 5, 6,
    // and vertex 2 finds faces 0 and 1 in slots 3 and 4.
    void Build(const SceneMesh& mesh, size_t faceCount) {
        const size_t vertexCount = mesh.positions.size();
        offsets.assign(vertexCount + 1, 0);
        for (size_t k = 0; k < faceCount; ++k) {
            const MeshFace& f = mesh.faces[k];
            for (uint16_t corner : {f.a, f.b, f.c}) {
                // Corners beyond the mesh are skipped here and in the fill below; the two tests
                // must agree, or the fill would overrun its slots.
                if (corner < vertexCount) ++offsets[corner + 1];
            }
        }
        for (size_t v = 0; v < vertexCount; ++v) offsets[v + 1] += offsets[v];
        faces.resize(offsets[vertexCount]);
        // Separate write cursors, one per vertex, so that offsets stays intact.
        std::vector<uint32_t> fill(offsets.begin(), offsets.end() - 1);
        for (size_t k = 0; k < faceCount; ++k) {
            const MeshFace& f = mesh.faces[k];
            for (uint16_t corner : {f.a, f.b, f.c}) {
                if (corner < vertexCount) faces[fill[corner]++] = static_cast<uint32_t>(k);
            }
        }
    }
};

// Divides by the length; a zero-length vector stays as it is.
Float3 Normalised(Float3 v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length == 0.0f) return v;
    return Float3{v.x / length, v.y / length, v.z / length};
}

Float3 Minus(const Float3& a, const Float3& b) {
    return Float3{a.x - b.x, a.y - b.y, a.z - b.z};
}

Float3 CrossOf(const Float3& a, const Float3& b) {
    return Float3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

void Accumulate(Float3& sum, const Float3& v) {
    sum.x += v.x;
    sum.y += v.y;
    sum.z += v.z;
}

bool CornersInside(const MeshFace& f, size_t vertexCount) {
    return f.a < vertexCount && f.b < vertexCount && f.c < vertexCount;
}

// Per-vertex lists must match the positions before vertices are copied or indexed.
void MatchVertexLists(SceneMesh& mesh) {
    const size_t n = mesh.positions.size();
    mesh.normals.resize(n);
    mesh.binormals.resize(n);
    mesh.tangents.resize(n);
    mesh.uv.resize(n);
    mesh.uv2.resize(n);
}

// Numbers the smoothing values met at one vertex in order of first appearance.
void GroupBySmoothing(const SceneMesh& mesh, const uint32_t* listed, size_t count,
                      std::vector<int32_t>& groups, std::vector<uint32_t>& groupOfEntry,
                      std::vector<uint32_t>& order) {
    // Faces share a group when their smoothing values are equal as whole numbers. Values 4, 1, 4,
    // 2 give groups 4, 1, 2 and entries 0, 1, 0, 2. Both branches must produce this same
    // numbering, because group 0 is the one that keeps the original vertex.
    groups.clear();
    groupOfEntry.assign(count, 0);
    if (count <= 32) {
        for (size_t i = 0; i < count; ++i) {
            const int32_t value = mesh.faces[listed[i]].smoothing;
            size_t g = 0;
            while (g < groups.size() && groups[g] != value) ++g;
            if (g == groups.size()) groups.push_back(value);
            groupOfEntry[i] = static_cast<uint32_t>(g);
        }
        return;
    }
    // Many faces at one vertex: sort instead of searching, so the work stays n log n.
    order.resize(count);
    for (size_t i = 0; i < count; ++i) order[i] = static_cast<uint32_t>(i);
    auto value = [&](uint32_t i) { return mesh.faces[listed[i]].smoothing; };
    // The index breaks ties, since std::sort may reorder equal values and the first of each run
    // has to be the earliest entry.
    std::sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) {
        return value(x) != value(y) ? value(x) < value(y) : x < y;
    });
    // Each run of equal values starts at its first appearance; rank runs by that entry.
    std::vector<uint32_t> runFirst;
    // For the values 4, 1, 4, 2 the sorted entries are 1, 3, 0, 2 and the runs start at 1, 3, 0.
    // Ranking these starts as 0, 1, 3 restores the groups 4, 1, 2.
    for (size_t k = 0; k < count; ++k) {
        if (k == 0 || value(order[k]) != value(order[k - 1])) runFirst.push_back(order[k]);
    }
    std::vector<uint32_t> firstEntries = runFirst;
    std::sort(firstEntries.begin(), firstEntries.end());
    for (uint32_t first : firstEntries) groups.push_back(value(first));
    size_t run = 0;
    for (size_t k = 0; k < count; ++k) {
        if (k > 0 && value(order[k]) != value(order[k - 1])) ++run;
        const uint32_t first = runFirst[run];
        groupOfEntry[order[k]] = static_cast<uint32_t>(
            std::lower_bound(firstEntries.begin(), firstEntries.end(), first) -
            firstEntries.begin());
    }
}

// Gives each further smoothing group at vertex v its own copy of the vertex.
void SplitBySmoothingGroup(SceneMesh& mesh, uint32_t v, const uint32_t* listed, size_t count,
                           std::vector<int32_t>& groups, std::vector<uint32_t>& groupOfEntry,
                           std::vector<uint32_t>& order, std::vector<uint32_t>& copyOfGroup,
                           size_t reserveTo) {
    GroupBySmoothing(mesh, listed, count, groups, groupOfEntry, order);
    if (groups.size() < 2) return;
    // All groups start out on v itself. Group 0 stays there, and so do groups that a full mesh
    // cannot give a copy.
    copyOfGroup.assign(groups.size(), v);
    if (mesh.positions.capacity() < reserveTo) {
        // One reservation up front instead of repeated growth of six lists.
        mesh.ForEachVertexList([reserveTo](auto& list) { list.reserve(reserveTo); });
    }
    for (size_t g = 1; g < groups.size(); ++g) {
        // Corners are 16-bit: once the mesh is full, the remaining groups share vertex v.
        if (mesh.positions.size() >= kMaxMeshVertices) break;
        // Taken by value, as references into the lists would not survive a push_back that
        // reallocates.
        const Float3 position = mesh.positions[v], normal = mesh.normals[v];
        const Float3 tangent = mesh.tangents[v], binormal = mesh.binormals[v];
        const Float2 texel = mesh.uv[v];
        mesh.positions.push_back(position);
        mesh.normals.push_back(normal);
        mesh.uv.push_back(texel);
        mesh.uv2.push_back(texel);
        mesh.tangents.push_back(tangent);
        mesh.binormals.push_back(binormal);
        // In a mesh of 100 vertices, three groups at vertex 5 use vertices 5, 100 and 101.
        copyOfGroup[g] = static_cast<uint32_t>(mesh.positions.size() - 1);
    }
    for (size_t i = 0; i < count; ++i) {
        const uint32_t copy = copyOfGroup[groupOfEntry[i]];
        if (copy == v) continue;
        MeshFace& face = mesh.faces[listed[i]];
        // Only corners that name v move, so the face lists already built for other vertices stay
        // correct while ComputeNormals goes on through the mesh.
        if (face.a == v) face.a = static_cast<uint16_t>(copy);
        if (face.b == v) face.b = static_cast<uint16_t>(copy);
        if (face.c == v) face.c = static_cast<uint16_t>(copy);
    }
}
}  // namespace

// Works in stages: unit face normals, a list of faces per vertex, an optional split of vertices
// whose faces differ in smoothing, and then each vertex normal as the normalised sum over its
// faces. Splitting can lengthen the vertex lists and change face corners, so indices held by a
// caller may go stale. Without smoothing no vertex is split, and faces of different groups are
// averaged together.
void ComputeNormals(SceneMesh& mesh, bool smoothing) {
    MatchVertexLists(mesh);
    const size_t faceCount = std::min(mesh.faceIndices.size(), mesh.faces.size());
    for (size_t k = 0; k < faceCount; ++k) {
        MeshFace& face = mesh.faces[k];
        if (!CornersInside(face, mesh.positions.size())) {
            // A zero normal adds nothing to the vertex sums below.
            face.normal = Float3();
            continue;
        }
        const Float3& a = mesh.positions[face.a];
        const Float3& b = mesh.positions[face.b];
        const Float3& c = mesh.positions[face.c];
        // The operand order fixes the side the normal points to: corners (0,0,0), (1,0,0), (0,1,0)
        // give (0,0,1). Swapping the operands would flip it.
        face.normal = Normalised(CrossOf(Minus(b, c), Minus(b, a)));
    }

    FacesOfVertex lists;
    lists.Build(mesh, faceCount);
    if (smoothing) {
        // Copies appended during the loop already belong to a single group and need no visit.
        const size_t original = mesh.positions.size();
        // Every split needs a face corner of its own, so this bounds the final count.
        const size_t reserveTo = std::min(kMaxMeshVertices, original + lists.faces.size());
        // Scratch buffers reused from vertex to vertex, which avoids fresh allocations for each
        // one.
        std::vector<int32_t> groups;
        std::vector<uint32_t> groupOfEntry, order, copyOfGroup;
        for (size_t v = 0; v < original; ++v) {
            const uint32_t first = lists.offsets[v];
            const uint32_t count = lists.offsets[v + 1] - first;
            if (count == 0) continue;
            SplitBySmoothingGroup(mesh, static_cast<uint32_t>(v), lists.faces.data() + first, count,
                                  groups, groupOfEntry, order, copyOfGroup, reserveTo);
        }
        // Splitting moved corners to new vertices, and the loop below reads offsets for those too,
        // so the old lists would be too short.
        lists.Build(mesh, faceCount);
    }

    for (size_t v = 0; v < mesh.positions.size(); ++v) {
        Float3 sum;
        for (uint32_t i = lists.offsets[v]; i < lists.offsets[v + 1]; ++i) {
            // Face normals are normalised beforehand, so a small face counts as much as a large
            // one. A vertex without faces ends with a zero normal.
            Accumulate(sum, mesh.faces[lists.faces[i]].normal);
        }
        mesh.normals[v] = Normalised(sum);
    }
    for (size_t k = 0; k < faceCount; ++k) {
        const MeshFace& face = mesh.faces[k];
        // Corners may have moved to vertex copies, so the index list is brought back in line with
        // the faces.
        mesh.faceIndices[k] = FaceCorners{face.a, face.b, face.c};
    }
}

// Solves each face for the directions in which u and v grow, then sums and normalises the tangents
// per vertex. It has to run after ComputeNormals, because the vertex binormals are built from
// mesh.normals. No vertices are split here, so the vertex count stays as it was.
void ComputeTangents(SceneMesh& mesh) {
    MatchVertexLists(mesh);
    const size_t faceCount = std::min(mesh.faceIndices.size(), mesh.faces.size());
    const size_t vertexCount = mesh.positions.size();
    for (size_t k = 0; k < faceCount; ++k) {
        MeshFace& face = mesh.faces[k];
        if (!CornersInside(face, vertexCount)) continue;
        const Float2& ta = mesh.uv[face.a];
        const Float2& tb = mesh.uv[face.b];
        const Float2& tc = mesh.uv[face.c];
        const float du1 = tb.u - ta.u, dv1 = tb.v - ta.v;
        const float du2 = tc.u - ta.u, dv2 = tc.v - ta.v;
        // A texture triangle without area gives non-finite values, as the maths says.
        const float inverse = 1.0f / (du1 * dv2 - dv1 * du2);
        const Float3 dp1s = Minus(mesh.positions[face.b], mesh.positions[face.a]);
        const Float3 dp2s = Minus(mesh.positions[face.c], mesh.positions[face.a]);
        const float dp1q[3] = {dp1s.x, dp1s.y, dp1s.z};
        const float dp2q[3] = {dp2s.x, dp2s.y, dp2s.z};
        float tangent[3], binormal[3];
        for (int q = 0; q < 3; ++q) {
            const float dp1 = dp1q[q];
            const float dp2 = dp2q[q];
            // With texture edges (1,0) and (0,1), inverse is 1, the tangent equals the edge from a
            // to b, and the binormal equals the edge from a to c.
            tangent[q] = -(dv1 * dp2 - dp1 * dv2) * inverse;
            binormal[q] = -(dp1 * du2 - du1 * dp2) * inverse;
        }
        face.tangent = Float3{tangent[0], tangent[1], tangent[2]};
        face.binormal = Float3{binormal[0], binormal[1], binormal[2]};
    }

    FacesOfVertex lists;
    lists.Build(mesh, faceCount);
    for (size_t v = 0; v < vertexCount; ++v) {
        Float3 sum;
        for (uint32_t i = lists.offsets[v]; i < lists.offsets[v + 1]; ++i) {
            Accumulate(sum, mesh.faces[lists.faces[i]].tangent);
        }
        const Float3 t = Normalised(sum);
        mesh.tangents[v] = t;
        // Derived by a cross product and not from the face binormals, which makes it perpendicular
        // to both the tangent and the normal. If the tangent sum is zero, the binormal is zero
        // too.
        mesh.binormals[v] = Normalised(CrossOf(t, mesh.normals[v]));
    }
}
