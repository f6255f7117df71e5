// The scene's record lists, name lookups and the small matrix used for mesh local space.
#include <cmath>
#include <cstring>

#include "import3ds/model_scene_3ds.h"

// Resolves record names to list positions and refreshes mesh normals as normalsMode asks. Both
// lookups share one linear scan, so where names repeat the earliest record wins, and an index
// holds only until its list is cleared or reordered. Clear leaves cameras, nodes and the frame
// count as they are. The matrix code inverts and applies just the upper-left 3 x 3 block, so a
// translation has to be handled by the caller.
void ModelScene::Clear() {
    meshes.clear();
    lights.clear();
    materials.clear();
    normalsMode = 2;
}

template <typename Record>
static int FindByName(const std::vector<Record>& records, const char* name, size_t length) {
    for (size_t i = 0; i < records.size(); ++i) {
        const std::string& candidate = records[i].name;
        // Comparing sizes first keeps memcmp inside the candidate and stops prefixes from
        // matching: "Box" with length 3 does not find "Box01". Case counts.
        if (candidate.size() == length && std::memcmp(candidate.data(), name, length) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int ModelScene::FindMaterial(const char* name, size_t length) const {
    return FindByName(materials, name, length);
}

int ModelScene::FindMesh(const char* name, size_t length) const {
    return FindByName(meshes, name, length);
}

void ModelScene::ComputeMeshNormals() {
    for (SceneMesh& mesh : meshes) {
        // A mode other than 1 or 2 leaves the mesh's existing vectors untouched.
        if (normalsMode == 1) {
            ComputeNormals(mesh, false);
        } else if (normalsMode == 2) {
            ComputeNormals(mesh, true);
            ComputeTangents(mesh);
        }
    }
}

void Matrix4::SetIdentity() {
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0 : 0.0;
}

void Matrix4::Set(const double values[16]) {
    for (int i = 0; i < 16; ++i) m[i] = values[i];
}

void Matrix4::Scale(double k) {
    for (double& v : m) v *= k;
}

Matrix4 Matrix4::Inverse3x3() const {
    const double a = m[0], b = m[1], c = m[2];
    const double d = m[4], e = m[5], f = m[6];
    const double g = m[8], h = m[9], i = m[10];
    const double c00 = e * i - f * h, c01 = -(d * i - f * g), c02 = d * h - e * g;
    const double determinant = a * c00 + b * c01 + c * c02;
    Matrix4 result;
    // The limit is absolute, so tiny scales count as singular too: a uniform scale of 0.002 gives
    // 8e-9 and returns the identity.
    if (std::fabs(determinant) < 1e-8) return result;
    // Adjugate (transposed cofactors); the fourth row and column stay those of the identity.
    const double adjugate[16] = {c00,
                                 -(b * i - c * h),
                                 b * f - c * e,
                                 0,
                                 c01,
                                 a * i - c * g,
                                 -(a * f - c * d),
                                 0,
                                 c02,
                                 -(a * h - b * g),
                                 a * e - b * d,
                                 0,
                                 0,
                                 0,
                                 0,
                                 1};
    result.Set(adjugate);
    // A diagonal of 2, 2, 2 has determinant 8 and cofactors of 4, so the block's diagonal ends as
    // 0.5.
    result.Scale(1.0 / determinant);
    return result;
}

Vector3 Matrix4::Transform(const Vector3& v) const {
    return Vector3(m[0] * v.x + m[1] * v.y + m[2] * v.z, m[4] * v.x + m[5] * v.y + m[6] * v.z,
                   m[8] * v.x + m[9] * v.y + m[10] * v.z, kVectorPlain);
}
