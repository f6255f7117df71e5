// Runs in the Windows tests too (under Wine): it needs no display and nothing Linux-only.
#include <gtest/gtest.h>

#include <cmath>

#include "core/random.h"
#include "core/vector3.h"

// Checks the vector helpers' numbers together with the state word each result carries, then pins
// the random generator to exact draws from seed 0. The generator's state is shared, so its test
// reseeds before each sequence it compares.
TEST(Vector3, InvalidOperandsGiveThePlainZeroVector) {
    const Vector3 bad(1, 2, 3, kVectorInvalid), good(4, 5, 6);
    // Starting from nines shows up a first operation that leaves its output unwritten.
    Vector3 out(9, 9, 9);
    for (int op = 0; op < 3; ++op) {
        if (op == 0) Vector3Add(bad, good, out);
        if (op == 1) Vector3Subtract(good, bad, out);
        if (op == 2) Vector3Cross(bad, good, out);
        EXPECT_EQ(out.x, 0.0);
        EXPECT_EQ(out.z, 0.0);
        EXPECT_EQ(out.state, kVectorPlain);
    }
    Vector3Scale(bad, 2, out);
    EXPECT_EQ(out.state, kVectorPlain);
    EXPECT_EQ(out.y, 0.0);
}

TEST(Vector3, ArithmeticAndInPlaceResults) {
    Vector3 a(1, 2, 3), b(4, 5, 6), c;
    // The output is also an operand: x becomes 1 + 4 = 5, and subtracting b then brings z back
    // from 9 to 3.
    Vector3Add(a, b, a);
    EXPECT_EQ(a.x, 5.0);
    Vector3Subtract(a, b, a);
    EXPECT_EQ(a.z, 3.0);
    Vector3Cross(Vector3(1, 0, 0), Vector3(0, 1, 0), c);
    EXPECT_EQ(c.z, 1.0);
    // Parallel operands cancel, as in 2 * 6 - 3 * 4 = 0; normalising that zero vector still marks
    // it.
    Vector3Cross(Vector3(1, 2, 3), Vector3(2, 4, 6), c);
    EXPECT_EQ(c.state, kVectorPlain);
    Vector3Normalize(c);
    EXPECT_EQ(c.x, 0.0);
    EXPECT_EQ(c.state, kVectorNormalised);
}

TEST(Vector3, NormaliseOnlyPlainVectors) {
    Vector3 v(3, 0, 4);
    Vector3Normalize(v);
    EXPECT_DOUBLE_EQ(v.x, 0.6);
    EXPECT_EQ(v.state, kVectorNormalised);
    Vector3Scale(v, 23, v);
    EXPECT_EQ(v.state, kVectorNormalised) << "scaling keeps the mark";
    // The mark makes this call a no-op, so the length stays 23 rather than returning to 1.
    Vector3Normalize(v);
    EXPECT_DOUBLE_EQ(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 23.0);
    Vector3 tiny(1e-9, 0, 0);
    // A length this close to zero collapses to zero instead of being scaled up to 1.
    Vector3Normalize(tiny);
    EXPECT_EQ(tiny.x, 0.0);
    Vector3 invalid(1, 1, 1, kVectorInvalid);
    Vector3Normalize(invalid);
    EXPECT_EQ(invalid.x, 1.0);
}

TEST(Random01, FollowsTheRuntimeGenerator) {
    SeedRandom(0);
    // From seed 0 the state becomes 2531011, and 2531011 >> 16 is 38.
    EXPECT_EQ(Random01(), 38.0 / 32767.0);
    EXPECT_EQ(RandomState(), 2531011u);
    // The next draws of the same generator: 7719, 21238.
    EXPECT_EQ(Random01(), 7719.0 / 32767.0);
    EXPECT_EQ(Random01(), 21238.0 / 32767.0);
    SeedRandom(0);
    // Skips 38 and 7719, leaving the third draw next.
    DiscardRandom(2);
    EXPECT_EQ(Random01(), 21238.0 / 32767.0);
}
