// The keyframer part of a 3DS file: object nodes become per-frame tracks, and every mesh
// moves from world space into the frame its object matrix defines.
#include <algorithm>
#include <cmath>

#include "import3ds/model_scene_3ds.h"

namespace {
// Turns object nodes into one interpolated rotation and position per frame and rewrites mesh
// vertices relative to their object matrix. ReadKeyframer drives it: ReadObjectNode fills the
// shared nodeBeingFilled, which is copied into nodes, and the later passes work on those copies.
// Reading must finish first, because position tracks change animationFrameCount, which sizes the
// per-frame arrays. Rotations go before positions, since the rotation pass allocates both arrays
// and the position pass frees the keys.
constexpr uint16_t kChunkKeyframer = 0xB000;
constexpr uint16_t kChunkObjectNode = 0xB002;
constexpr uint16_t kChunkNodeHeader = 0xB010;
constexpr uint16_t kChunkPivot = 0xB013;
constexpr uint16_t kChunkPositionTrack = 0xB020;
constexpr uint16_t kChunkRotationTrack = 0xB021;

// Smallest keys on file: frame and flags, then three or four floats.
constexpr uint32_t kPositionKeyBytes = 4 + 2 + 12;
constexpr uint32_t kRotationKeyBytes = 4 + 2 + 16;

// Frames from s up to e (e capped at the frame count), never before frame 0.
struct FrameSpan {
    int64_t s;
    int64_t e;
};

// The end is compared as unsigned, so a negative end also becomes frameCount. The start is stored
// as given, even below zero: callers start writing at frame 0 but measure progress from the true
// start, so a span from -5 to 5 is already half way at frame 0.
FrameSpan SpanOf(int32_t startFrame, int64_t endFrame, uint32_t frameCount) {
    FrameSpan span{startFrame, endFrame};
    if (static_cast<uint32_t>(endFrame) > frameCount) span.e = frameCount;
    return span;
}

float AxisLength(const float* row) {
    return std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]);
}
}  // namespace

void ModelScene3DS::ReadKeyframer(const ChunkHeader& main) {
    SeekTo(main.start);
    ChunkHeader keyframer = WantedChunk(kChunkKeyframer);
    if (FindChunk(keyframer, main)) {
        SeekTo(keyframer.start);
        ChunkHeader node = WantedChunk(kChunkObjectNode);
        while (FindChunk(node, keyframer)) {
            // The same node object serves every chunk, so whatever ReadObjectNode leaves unset
            // must be emptied here or it would carry over from the previous node.
            nodeBeingFilled.pivots.clear();
            nodeBeingFilled.rotationKeys.clear();
            nodeBeingFilled.positionKeys.clear();
            nodeBeingFilled.name.clear();
            nodeBeingFilled.positionKeyCount = nodeBeingFilled.rotationKeyCount = 0;
            ReadObjectNode(node);
            // ReadObjectNode leaves the position inside the node, so the search for the next
            // sibling has to be moved past its end.
            SeekTo(node.end);
            // A node that matched no mesh is stored too, with an empty name and no tracks, and
            // takes up an index in the pairing below.
            if (nodes.size() < kMaxSceneRecords)
                nodes.push_back(nodeBeingFilled);
            else
                recordsDropped = true;
        }
    }

    // Mesh i goes with node i; a mesh without a node still moves into local space.
    frameFloatsUsed = 0;
    const size_t paired = std::min(meshes.size(), nodes.size());
    for (size_t i = 0; i < paired; ++i) BuildFrameRotations(nodes[i]);
    for (size_t i = 0; i < paired; ++i) BuildFramePositions(nodes[i]);
    for (size_t i = 0; i < meshes.size(); ++i) {
        MoveToLocalSpace(meshes[i], i < paired ? &nodes[i] : nullptr);
    }
    // Normals depend on the final vertex positions, and MoveToLocalSpace changes only positions,
    // so this comes last.
    ComputeMeshNormals();
}

void ModelScene3DS::ReadObjectNode(const ChunkHeader& node) {
    SeekTo(node.start);
    ChunkHeader header = WantedChunk(kChunkNodeHeader);
    if (!FindChunk(header, node)) return;
    char name[19];
    const int length = ReadString(name, sizeof name);
    // Returning here leaves the name empty and the tracks unread. Names are cut to 18 characters
    // by the buffer above before the exact match.
    if (FindMesh(name, static_cast<size_t>(length)) < 0) return;
    nodeBeingFilled.name.assign(name, static_cast<size_t>(length));

    // Each search restarts at the node's first child, so pivot, position and rotation chunks may
    // come in any order.
    SeekTo(node.start);
    ChunkHeader pivot = WantedChunk(kChunkPivot);
    if (FindChunk(pivot, node)) {
        PivotEntry entry;
        entry.x = ReadFloat();
        entry.y = ReadFloat();
        entry.z = ReadFloat();
        nodeBeingFilled.pivots.push_back(entry);
    }

    SeekTo(node.start);
    ChunkHeader track = WantedChunk(kChunkPositionTrack);
    if (FindChunk(track, node)) {
        uint32_t frames = 0;
        const uint32_t keys = ReadTrackHeader(track, kPositionKeyBytes, &frames);
        // The scene keeps one length for all nodes: with 100 frames so far, a track of 30 leaves
        // 100, and one of 200000 is cut to 65536. A zero count becomes 1, so a position track
        // gives at least one frame.
        frames = std::max(animationFrameCount, frames);
        if (frames == 0 || (frames & 0x80000000u)) frames = 1;
        animationFrameCount = std::min(frames, kMaxAnimationFrames);
        nodeBeingFilled.positionKeys.reserve(keys);
        for (uint32_t k = 0; k < keys; ++k) {
            PositionKey key;
            key.frame = ReadKeyHeader();
            key.x = ReadFloat();
            key.y = ReadFloat();
            key.z = ReadFloat();
            nodeBeingFilled.positionKeys.push_back(key);
        }
        nodeBeingFilled.positionKeyCount = keys;
    }

    SeekTo(node.start);
    track = WantedChunk(kChunkRotationTrack);
    if (FindChunk(track, node)) {
        uint32_t frames = 0;  // the rotation track's frame count is not used
        const uint32_t keys = ReadTrackHeader(track, kRotationKeyBytes, &frames);
        nodeBeingFilled.rotationKeys.reserve(keys);
        for (uint32_t k = 0; k < keys; ++k) {
            RotationKey key;
            key.frame = ReadKeyHeader();
            // The file stores the angle before the axis, so these reads must stay separate and in
            // this order.
            key.angle = ReadFloat();
            key.x = -ReadFloat();
            key.y = -ReadFloat();
            key.z = -ReadFloat();
            nodeBeingFilled.rotationKeys.push_back(key);
        }
        nodeBeingFilled.rotationKeyCount = keys;
    }
    SeekTo(node.start);
}

uint32_t ModelScene3DS::ReadTrackHeader(const ChunkHeader& track, uint32_t keyBytes,
                                        uint32_t* frames) {
    // The values are unused, but the reads move the position on to the frame count.
    ReadInt16();
    ReadInt32();
    *frames = ReadUint32();
    const int32_t count = ReadInt32();
    // No more keys than the track's bytes can describe.
    const uint32_t fit = BytesLeftIn(track) / keyBytes;
    // The limit also bounds the callers' reserve: a count of 1000 with 180 bytes left gives 10
    // position keys of 18 bytes, or 8 rotation keys of 22.
    return count < 0 ? 0 : std::min(static_cast<uint32_t>(count), fit);
}

void ModelScene3DS::BuildFrameRotations(KeyframeNode& node) {
    const uint32_t frameCount = animationFrameCount;
    // Three position and four rotation floats per frame. At 65536 frames a node takes 458752
    // floats, so 36 nodes fit in the budget.
    const size_t floats = size_t{7} * frameCount;
    // Past the budget a node keeps empty per-frame arrays rather than exhaust memory.
    if (frameFloatsUsed + floats > kMaxFrameFloats) {
        node.framePositions.clear();
        node.frameRotations.clear();
    } else {
        frameFloatsUsed += floats;
        node.framePositions.assign(size_t{3} * frameCount, 0.0f);
        node.frameRotations.assign(size_t{4} * frameCount, 0.0f);
    }
    node.pivot[0] = node.pivot[1] = node.pivot[2] = 0.0f;
    if (!node.pivots.empty()) {
        node.pivot[0] = node.pivots[0].x;
        node.pivot[1] = node.pivots[0].y;
        node.pivot[2] = node.pivots[0].z;
    }
    if (node.frameRotations.empty()) return;

    const std::vector<RotationKey>& keys = node.rotationKeys;
    const size_t k = keys.size();
    float accumulated = 0.0f;
    // Key angles are relative to the key before. The first key goes to initialRotation and the
    // track itself starts from zero: angles 0.5, 1.0 and 0.25 at frames 0, 10 and 20 give 0 at
    // frame 0, 0.5 at frame 5, 1.0 at frame 10 and 1.25 from frame 20. Frames before the first key
    // stay zero.
    for (size_t j = 0; j < k; ++j) {
        const int64_t endFrame = j + 1 < k ? keys[j + 1].frame : int64_t{frameCount};
        const FrameSpan span = SpanOf(keys[j].frame, endFrame, frameCount);
        RotationKey cur = keys[j];
        if (j == 0) {
            node.initialRotation[0] = cur.x;
            node.initialRotation[1] = cur.y;
            node.initialRotation[2] = cur.z;
            node.initialRotation[3] = cur.angle;
            cur = RotationKey();
        } else {
            cur.angle = accumulated;
        }
        // After the last key, next equals cur, so the rotation holds to the end.
        RotationKey next = cur;
        if (j + 1 < k) {
            next = keys[j + 1];
            next.angle = accumulated + keys[j + 1].angle;
            accumulated = next.angle;
        }
        for (int64_t f = std::max<int64_t>(span.s, 0); f < span.e; ++f) {
            // The loop runs only when span.e exceeds span.s, so keys sharing a frame or out of
            // order never cause a division by zero.
            const float v = static_cast<float>(f - span.s) / static_cast<float>(span.e - span.s);
            float* out = &node.frameRotations[static_cast<size_t>(f) * 4];
            out[0] = cur.x + (next.x - cur.x) * v;
            out[1] = cur.y + (next.y - cur.y) * v;
            out[2] = cur.z + (next.z - cur.z) * v;
            out[3] = cur.angle + (next.angle - cur.angle) * v;
        }
    }
}

void ModelScene3DS::BuildFramePositions(KeyframeNode& node) {
    const uint32_t frameCount = animationFrameCount;
    const std::vector<PositionKey>& keys = node.positionKeys;
    const size_t k = keys.size();
    if (!node.framePositions.empty()) {
        // Prefilling with the first key covers the frames before it; without keys they are all
        // zero.
        const PositionKey first = k >= 1 ? keys[0] : PositionKey();
        for (size_t f = 0; f < frameCount; ++f) {
            node.framePositions[f * 3 + 0] = first.x;
            node.framePositions[f * 3 + 1] = first.y;
            node.framePositions[f * 3 + 2] = first.z;
        }
        for (size_t t = 1; t <= k; ++t) {
            const PositionKey& cur = keys[t - 1];
            const int64_t endFrame = t < k ? keys[t].frame : int64_t{frameCount};
            const FrameSpan span = SpanOf(cur.frame, endFrame, frameCount);
            const PositionKey& next = t < k ? keys[t] : cur;
            for (int64_t f = std::max<int64_t>(span.s, 0); f < span.e; ++f) {
                const float v =
                    static_cast<float>(f - span.s) / static_cast<float>(span.e - span.s);
                float* out = &node.framePositions[static_cast<size_t>(f) * 3];
                out[0] = cur.x + (next.x - cur.x) * v;
                out[1] = cur.y + (next.y - cur.y) * v;
                out[2] = cur.z + (next.z - cur.z) * v;
            }
        }
    }
    // Assigning new vectors releases the memory, which clear() would keep. This also happens for
    // nodes past the float budget.
    node.rotationKeys = std::vector<RotationKey>();
    node.positionKeys = std::vector<PositionKey>();
}

void ModelScene3DS::MoveToLocalSpace(SceneMesh& mesh, KeyframeNode* node) {
    const float* rows = mesh.matrix;
    // Columns of M are the stored rows: the axes and the origin.
    Matrix4 axes;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) axes.m[r * 4 + c] = rows[c * 4 + r];
    }
    const Matrix4 inverse = axes.Inverse3x3();
    const float lx = AxisLength(rows + 0);
    const float ly = AxisLength(rows + 4);
    const float lz = AxisLength(rows + 8);
    if (node != nullptr) {
        // The pivot is scaled and negated in place, so this must run once per node.
        node->pivot[0] = -lx * node->pivot[0];
        node->pivot[1] = -ly * node->pivot[1];
        node->pivot[2] = -lz * node->pivot[2];
    }
    const Vector3 origin(rows[12], rows[13], rows[14]);
    // The inverse removes the axes' scale along with their direction, and the lengths put the
    // scale back. With X axis (2, 0, 0) and origin x 10, a vertex at x 16 has offset 6, becomes 3,
    // and ends at 6. The origin is subtracted first because Transform uses only the 3 x 3 block.
    for (Float3& p : mesh.positions) {
        Vector3 offset;
        Vector3Subtract(Vector3(p.x, p.y, p.z), origin, offset);
        const Vector3 w = inverse.Transform(offset);
        p.x = static_cast<float>(lx * w.x);
        p.y = static_cast<float>(ly * w.y);
        p.z = static_cast<float>(lz * w.z);
    }
}
