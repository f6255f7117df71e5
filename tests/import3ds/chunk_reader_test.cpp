// The reading layer: bounds-checked reads, chunk walking and the small sub-readers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <type_traits>

#include "import3ds/model_scene_3ds.h"
#include "import3ds/scene_writer.h"
#include "support/scratch_folder.h"

namespace {

// A reader over bytes the test owns.
struct Reader {
    // Filled before the constructor body passes its pointer and size to the scene. It must not be
    // resized afterwards, or the scene would be reading from storage that has moved.
    std::vector<uint8_t> bytes;
    ModelScene3DS scene;
    explicit Reader(std::vector<uint8_t> b) : bytes(std::move(b)) {
        scene.AttachBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
};

TEST(Import3dsSlots, ImporterObjectsAreCheapToHoldInBulk) {
    static_assert(std::is_default_constructible<ModelScene3DS>::value, "slots need a default");
    // When a vector grows, it moves its elements only if the move can't throw; otherwise it copies
    // those that can be copied, which for meshes means all their lists.
    static_assert(std::is_nothrow_move_constructible<SceneMesh>::value, "mesh lists must move");
    // Static storage keeps a thousand scenes off the stack. The zero capacity checked below shows
    // that an unused scene has set aside no room for meshes.
    static ModelScene3DS slots[1000];
    EXPECT_EQ(slots[999].meshes.capacity(), 0u);
    EXPECT_EQ(slots[0].normalsMode, 2);
    EXPECT_EQ(slots[0].animationFrameCount, 0u);
    EXPECT_EQ(slots[0].position, 0u);
}

struct PrimitiveCase {
    const char* what;
    uint32_t at;
    int width;
    bool ok;
};

TEST(Import3dsReads, PrimitiveReadsStopAtTheEnd) {
    // The buffer holds 8 bytes, offsets 0 to 7. Four bytes at offset 4 end exactly at 8 and
    // succeed; at offset 5 they would need byte 8 and fail.
    const PrimitiveCase cases[] = {
        {"4 bytes at size-4", 4, 4, true}, {"4 bytes at size-3", 5, 4, false},
        {"2 bytes at size-2", 6, 2, true}, {"2 bytes at size-1", 7, 2, false},
        {"1 byte at size-1", 7, 1, true},  {"4 bytes at 0", 0, 4, true},
    };
    for (const PrimitiveCase& c : cases) {
        // A fresh reader per case, so that an error from one read can't carry over into the next.
        Reader r({1, 2, 3, 4, 5, 6, 7, 8});
        r.scene.SeekTo(c.at);
        int64_t value = 0;
        if (c.width == 4) value = r.scene.ReadInt32();
        if (c.width == 2) value = r.scene.ReadInt16();
        if (c.width == 1) value = r.scene.ReadInt8();
        EXPECT_EQ(r.scene.readError, !c.ok) << c.what;
        // A failed read consumes nothing: the position stays at the offset sought, and the value
        // is 0 instead of a partial number.
        EXPECT_EQ(r.scene.position, c.ok ? c.at + c.width : c.at) << c.what;
        if (!c.ok) {
            EXPECT_EQ(value, 0) << c.what;
        }
    }
}

TEST(Import3dsReads, LittleEndianValues) {
    ChunkWriter w;
    // The four values take 2 + 4 + 4 + 1 = 11 bytes, so the reads below end exactly at the
    // buffer's end with no error. -70000 doesn't fit 16 bits, and the byte 0xFF must come back
    // sign-extended as -1.
    w.I16(-2).I32(-70000).F32(1.5f).U8(0xFF);
    Reader r(w.bytes);
    EXPECT_EQ(r.scene.ReadInt16(), -2);
    EXPECT_EQ(r.scene.ReadInt32(), -70000);
    EXPECT_FLOAT_EQ(r.scene.ReadFloat(), 1.5f);
    EXPECT_EQ(r.scene.ReadInt8(), -1);
    EXPECT_FALSE(r.scene.readError);
}

TEST(Import3dsReads, SeekClampsToTheLastByteAndClearsTheError) {
    Reader r({1, 2, 3, 4});
    r.scene.SeekTo(3);
    r.scene.ReadInt32();
    EXPECT_TRUE(r.scene.readError);
    // The end of the buffer isn't a position that can be sought: in 4 bytes, offset 4 becomes 3.
    // The seek also clears the error left by the read before it.
    r.scene.SeekTo(4);
    EXPECT_EQ(r.scene.position, 3u);
    EXPECT_FALSE(r.scene.readError);
    r.scene.SeekTo(0xFFFFFFFFu);
    EXPECT_EQ(r.scene.position, 3u);

    // With no bytes there is no last byte to clamp to, and size - 1 would wrap if unsigned. The
    // position must stay 0, and the first read must fail.
    Reader empty({});
    empty.scene.SeekTo(10);
    EXPECT_EQ(empty.scene.position, 0u);
    EXPECT_EQ(empty.scene.ReadUint8(), 0);
    EXPECT_TRUE(empty.scene.readError);
}

TEST(Import3dsChunks, HeaderGivesStartAndEnd) {
    ChunkWriter w;
    // A header is a 2-byte id and a 4-byte length that counts the header too. Four payload bytes
    // make the length 10, so the payload runs from 6 to 10.
    w.Begin(0x4D4D).U32(0).End();
    Reader r(w.bytes);
    const ChunkHeader h = r.scene.ReadChunkHeader();
    EXPECT_EQ(h.id, 0x4D4D);
    EXPECT_EQ(h.start, 6u);
    EXPECT_EQ(h.end, 10u);
    EXPECT_TRUE(h.valid);
}

TEST(Import3dsChunks, BrokenLengthsCannotBeWalked) {
    // The length cannot be read: end lies 6 before start.
    Reader cut({0x10, 0x00, 0x05});
    ChunkHeader h = cut.scene.ReadChunkHeader();
    // The id's two bytes are consumed, but the failed length read leaves the position at 2 and
    // counts as length 0.
    EXPECT_EQ(h.start, 2u);
    // With start at 2 this difference is below zero, which an unsigned offset wraps to a huge
    // number. That is why callers need the valid flag and can't rely on comparing end with start.
    EXPECT_EQ(h.end, h.start - 6);
    EXPECT_FALSE(h.valid);
    // A length shorter than the header.
    Reader shorter({0x10, 0x00, 0x02, 0x00, 0x00, 0x00});
    h = shorter.scene.ReadChunkHeader();
    EXPECT_FALSE(h.valid);
    // The chunk begins at 0 with length 2, so end is 2 while start, after the 6-byte header, is 6.
    EXPECT_LT(h.end, h.start);
}

TEST(Import3dsChunks, FindChunkVisitsChildrenInOrder) {
    ChunkWriter w;
    // The parent's payload starts at 6. The children begin at 6, 16 and 24, with their payloads at
    // 12, 22 and 30, and the last one is empty, so it ends at 30 together with the parent.
    w.Begin(0x1000).Begin(0x2000).U32(1).End().Begin(0x3000).U16(2).End().Begin(0x4000).End().End();
    Reader r(w.bytes);
    const ChunkHeader parent = r.scene.ReadChunkHeader();

    ChunkHeader first;
    // The id is the search key going in; a successful search fills in the start and end.
    first.id = 0x2000;
    ASSERT_TRUE(r.scene.FindChunk(first, parent));
    EXPECT_EQ(first.start, 12u);
    EXPECT_EQ(r.scene.position, first.start);  // not moved past it

    // A search goes forward from the current position, so each new one has to be rewound to the
    // parent's payload first.
    r.scene.SeekTo(parent.start);
    ChunkHeader third;
    third.id = 0x4000;
    ASSERT_TRUE(r.scene.FindChunk(third, parent));
    EXPECT_EQ(third.end, parent.end);

    r.scene.SeekTo(parent.start);
    ChunkHeader absent;
    absent.id = 0x5000;
    EXPECT_FALSE(r.scene.FindChunk(absent, parent));
    EXPECT_EQ(r.scene.position, third.start);  // stopped after the last child

    // Nothing is found from here although the child exists, because the search doesn't wrap round
    // to earlier children.
    r.scene.SeekTo(parent.end);
    EXPECT_FALSE(r.scene.FindChunk(first, parent));
}

TEST(Import3dsChunks, ZeroLengthChildEndsTheSearch) {
    ChunkWriter w;
    // The first child is written by hand with length 0, which places its end at its own beginning.
    // Stepping to that end would find the same child for ever, so the search must give up, even
    // though the wanted chunk comes next.
    w.Begin(0x1000).U16(0x2000).U32(0).Begin(0x3000).End().End();
    Reader r(w.bytes);
    const ChunkHeader parent = r.scene.ReadChunkHeader();
    ChunkHeader want;
    want.id = 0x3000;
    EXPECT_FALSE(r.scene.FindChunk(want, parent));
}

struct StringCase {
    const char* what;
    std::string text;  // written with its terminating zero unless `terminated` is false
    bool terminated;
    // Size of the destination including the closing zero: a limit of 20 keeps 19 characters, and a
    // limit of 1 leaves room for the zero alone.
    int limit;
    std::string expected;
    bool error;
};

TEST(Import3dsStrings, LimitsAndEnds) {
    const StringCase cases[] = {
        {"short", "Box01", true, 20, "Box01", false},
        {"25 characters, limit 20", "ABCDEFGHIJKLMNOPQRSTUVWXY", true, 20, "ABCDEFGHIJKLMNOPQRS",
         false},
        {"exactly limit-1", "ABCDEFGHIJKLMNOPQRS", true, 20, "ABCDEFGHIJKLMNOPQRS", false},
        {"runs off the end", "Box", false, 20, "Box", true},
        {"empty", "", true, 20, "", false},
        {"limit 1", "Box", true, 1, "", false},
    };
    for (const StringCase& c : cases) {
        std::vector<uint8_t> bytes(c.text.begin(), c.text.end());
        if (c.terminated) bytes.push_back(0);
        Reader r(bytes);
        char out[64];
        // Filled with a non-zero byte so that a missing terminator shows up as extra characters in
        // the comparison.
        std::memset(out, 'x', sizeof out);
        const int n = r.scene.ReadString(out, c.limit);
        EXPECT_EQ(n, static_cast<int>(c.expected.size())) << c.what;
        EXPECT_EQ(std::string(out), c.expected) << c.what;
        // Cutting a name to the limit is not an error. Running out of data is, yet the characters
        // read so far are kept and terminated.
        EXPECT_EQ(r.scene.readError, c.error) << c.what;
    }
}

TEST(Import3dsStrings, TruncatedNameLeavesTheRestUnread) {
    Reader r({'A', 'B', 'C', 'D', 0, 9});
    char out[3];
    EXPECT_EQ(r.scene.ReadString(out, 3), 2);
    // A and B are stored, and C is consumed before the limit is noticed, so the position is 3 and
    // D is still unread. Callers have to move on by the chunk's end, not from where the name
    // stopped.
    EXPECT_EQ(r.scene.position, 3u);
}

TEST(Import3dsStrings, FailingAtOnceGivesAnEmptyName) {
    Reader r({'A'});
    r.scene.SeekTo(0);
    // Uses up the only byte. Seeking to the end wouldn't do, since a seek is clamped to the last
    // byte.
    r.scene.ReadUint8();
    char out[8] = "stale";
    EXPECT_EQ(r.scene.ReadString(out, 8), 0);
    EXPECT_STREQ(out, "");
    EXPECT_TRUE(r.scene.readError);
}

struct ColourCase {
    const char* what;
    uint16_t id;
    std::vector<uint8_t> payload;
    float r, g, b;
};

TEST(Import3dsColours, FloatAndByteColours) {
    auto floats = [](float a, float b, float c) {
        ChunkWriter w;
        w.F32(a).F32(b).F32(c);
        return w.bytes;
    };
    const ColourCase cases[] = {
        {"float", 0x0010, floats(0.25f, 0.5f, 1.0f), 0.25f, 0.5f, 1.0f},
        {"float gamma", 0x0013, floats(0.1f, 0.2f, 0.3f), 0.1f, 0.2f, 0.3f},
        {"bytes", 0x0011, {255, 0, 128}, 1.0f, 0.0f, 128 * 0.003921569f},
        {"bytes gamma", 0x0012, {0, 51, 255}, 0.0f, 0.2f, 1.0f},
        {"other id", 0x0020, {255, 255, 255}, 0.0f, 0.0f, 0.0f},
    };
    for (const ColourCase& c : cases) {
        ChunkWriter w;
        w.Begin(c.id);
        for (uint8_t b : c.payload) w.U8(b);
        w.End();
        Reader r(w.bytes);
        // Reading the header leaves the position at the payload, where ReadColour expects it.
        const Float3 colour = r.scene.ReadColour(r.scene.ReadChunkHeader());
        EXPECT_FLOAT_EQ(colour.x, c.r) << c.what;
        EXPECT_FLOAT_EQ(colour.y, c.g) << c.what;
        EXPECT_FLOAT_EQ(colour.z, c.b) << c.what;
    }
    // The factor is 1/255 rounded, so byte 128 becomes about 0.50196 and 255 becomes 1.
    EXPECT_NEAR(128 * 0.003921569f, 0.50196f, 1e-5);
}

TEST(Import3dsColours, Percentages) {
    // The integer form is a signed 16-bit percentage divided by 100: bytes 9C FF are -100 and give
    // -1. The float form is taken as it stands: 00 00 40 3F is 0.75. An unknown id gives 0.
    struct {
        uint16_t id;
        std::vector<uint8_t> payload;
        float expected;
    } cases[] = {
        {0x0030, {50, 0}, 0.5f},
        {0x0030, {0x9C, 0xFF}, -1.0f},  // -100
        {0x0031, {0, 0, 0x40, 0x3F}, 0.75f},
        {0x0032, {50, 0}, 0.0f},
    };
    for (const auto& c : cases) {
        ChunkWriter w;
        w.Begin(c.id);
        for (uint8_t b : c.payload) w.U8(b);
        w.End();
        Reader r(w.bytes);
        EXPECT_FLOAT_EQ(r.scene.ReadPercent(r.scene.ReadChunkHeader()), c.expected) << c.id;
    }
}

TEST(Import3dsKeys, KeyHeaderSkipsOneFloatPerFlag) {
    // The fixed part is 4 + 2 = 6 bytes, and each of the top five flag bits adds a 4-byte float.
    // 0xF800 sets all five, giving 6 + 20 = 26. In 0x0C00 only 0x0800 counts, giving 10.
    const struct {
        uint16_t flags;
        uint32_t consumed;
    } cases[] = {{0x0000, 6}, {0x0001, 6}, {0x8000, 10}, {0x4000, 10}, {0xF800, 26}, {0x0C00, 10}};
    for (const auto& c : cases) {
        ChunkWriter w;
        w.I32(42).U16(c.flags);
        // Eight floats are more than the flags can ask for, so reading too many shows up as a
        // wrong position and not as a read error.
        for (int i = 0; i < 8; ++i) w.F32(9.0f);
        Reader r(w.bytes);
        EXPECT_EQ(r.scene.ReadKeyHeader(), 42) << c.flags;
        EXPECT_EQ(r.scene.position, c.consumed) << c.flags;
    }
}

TEST(Import3dsMaps, MapPlacementAndFileName) {
    ChunkWriter w;
    w.Begin(0xA200);
    w.Begin(0x0030).I16(75).End();
    w.Begin(0x0031).F32(0.1f).End();  // float strength is not read
    w.Begin(0xA300).Str("a_rather_long_texture_name.jpg").End();
    w.Begin(0xA354).F32(2.0f).End();
    w.Begin(0xA356).F32(3.0f).End();
    w.Begin(0xA358).F32(0.25f).End();
    w.Begin(0xA35A).F32(0.5f).End();
    w.Begin(0xA35C).F32(45.0f).End();
    w.End();
    Reader r(w.bytes);
    MaterialMap map;
    r.scene.ReadMap(r.scene.ReadChunkHeader(), map);
    EXPECT_FLOAT_EQ(map.strength, 0.75f);
    // The name has 30 characters and is cut to 19. The scale and offset chunks behind it must
    // still be found, so the unread rest of the name has to be skipped.
    EXPECT_STREQ(map.name, "a_rather_long_textu");
    EXPECT_FLOAT_EQ(map.uScale, 2.0f);
    EXPECT_FLOAT_EQ(map.vScale, 3.0f);
    EXPECT_FLOAT_EQ(map.uOffset, 0.25f);
    EXPECT_FLOAT_EQ(map.vOffset, 0.5f);
    EXPECT_FLOAT_EQ(map.rotation, 45.0f);
}

TEST(Import3dsLoad, MissingFileAndTopLevelChecks) {
    // One scene goes through every failing load and then a good one, so a failure mustn't leave
    // anything behind that spoils the next load.
    ModelScene3DS scene;
    EXPECT_FALSE(scene.LoadFile("/nonexistent/scene.3ds"));
    EXPECT_FALSE(scene.LoadFile(nullptr));
    EXPECT_FALSE(scene.LoadMemory(nullptr, 0));

    ChunkWriter notMain;
    notMain.Begin(0x4D4E).Begin(0x3D3D).End().End();
    EXPECT_FALSE(scene.LoadMemory(notMain.bytes.data(), notMain.bytes.size()));

    ChunkWriter noEditor;
    noEditor.Begin(0x4D4D).Begin(0x0002).U32(3).End().End();
    EXPECT_FALSE(scene.LoadMemory(noEditor.bytes.data(), noEditor.bytes.size()));

    ChunkWriter bare;
    // An empty editor chunk inside the main chunk is enough for success; a scene without meshes is
    // valid.
    bare.Begin(0x4D4D).Begin(0x3D3D).End().End();
    EXPECT_TRUE(scene.LoadMemory(bare.bytes.data(), bare.bytes.size()));
    EXPECT_TRUE(scene.meshes.empty());
    // After a load the scene keeps no pointer to the caller's bytes, which may then be freed.
    EXPECT_EQ(scene.data, nullptr);
    EXPECT_EQ(scene.size, 0u);
}

TEST(Import3dsLoad, LoadFileReadsFromDisk) {
    const std::vector<uint8_t> bytes = GeneratedScene(2, 4, 4, 2);
    const std::string path = testsupport::ScratchFile("import3ds_load.3ds");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    ModelScene3DS scene;
    ASSERT_TRUE(scene.LoadFile(path.c_str()));
    EXPECT_EQ(scene.meshes.size(), 2u);
    EXPECT_EQ(scene.data, nullptr);
    std::remove(path.c_str());
}

}  // namespace
