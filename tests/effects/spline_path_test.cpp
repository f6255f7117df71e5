// Runs in the Windows tests too (under Wine): it needs no display and nothing Linux-only.
// Closed Catmull-Rom paths: control points hit exactly, periodicity, the two evaluation forms,
// channels, and resampling at equal arc length.
#include "effects/spline_path.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

SplinePath RingPath(int n, double radius = 3.0) {
    SplinePath path;
    for (int k = 0; k < n; ++k) {
        const double angle = 2.0 * M_PI * k / n;
        // Uneven spacing and height so that the segments differ in length.
        path.AddPoint(Vector3(radius * std::cos(angle + 0.2 * std::sin(3.0 * angle)),
                              radius * std::sin(angle), 0.5 * std::cos(2.0 * angle) + k % 3));
    }
    return path;
}

Vector3 At(const SplinePath& path, double u) {
    Vector3 out(0, 0, 0, kVectorPlain);
    path.Evaluate(u, out);
    return out;
}

double Gap(const Vector3& a, const Vector3& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) +
                     (a.z - b.z) * (a.z - b.z));
}

TEST(SplinePath, IntegerParametersHitControlPointsExactly) {
    const SplinePath path = RingPath(14);
    for (int u : {0, 1, 2, 3, 7, 11, 12, 13, 14, 15, 27, -1, -14, -15, -139999}) {
        const int k = ((u % 14) + 14) % 14;
        const Vector3 p = At(path, u);
        EXPECT_EQ(p.x, path.points[k].x) << "u " << u;
        EXPECT_EQ(p.y, path.points[k].y) << "u " << u;
        EXPECT_EQ(p.z, path.points[k].z) << "u " << u;
    }
}

TEST(SplinePath, PeriodicDownToTheSupportedLimit) {
    const SplinePath path = RingPath(14);
    for (double u : {0.25, 2.5, 5.75, 12.5, 13.9, -0.3, -7.6, -13.99, -1234.56, -139990.5}) {
        const Vector3 a = At(path, u), b = At(path, u + 14.0);
        EXPECT_LT(Gap(a, b), 1e-8) << "u " << u;
    }
}

TEST(SplinePath, BothFormsGiveTheSamePoint) {
    const SplinePath path = RingPath(14);
    // 2.5 and 7.25 take the direct form, 2, 12 and 12.5 the shifted one; all must agree with
    // the shifted evaluation that EvaluateChannels always uses.
    for (double u : {2.0, 2.5, 7.25, 11.999, 12.0, 12.5}) {
        Vector3 direct = At(path, u), shifted(0, 0, 0);
        double v2[3] = {9, 9, 9}, v3[3] = {9, 9, 9};
        path.EvaluateChannels(u, shifted, v2, v3);
        EXPECT_LT(Gap(direct, shifted), 1e-9) << "u " << u;
        // Channels 2 and 3 hold copies of the positions here.
        EXPECT_NEAR(v2[0], shifted.x, 1e-12);
        EXPECT_NEAR(v3[2], shifted.z, 1e-12);
    }
}

TEST(SplinePath, EvaluateLeavesTheStateWordAlone) {
    SplinePath path = RingPath(5);
    Vector3 out(0, 0, 0, kVectorInvalid);
    path.Evaluate(1.5, out);
    EXPECT_EQ(out.state, kVectorInvalid);
    path.channelCount = 1;
    path.EvaluateChannels(1.5, out, nullptr, nullptr);  // one channel: the arrays stay unread
    EXPECT_EQ(out.state, kVectorInvalid);
}

TEST(SplinePath, ChannelCountGatesTheExtraValues) {
    SplinePath path = RingPath(6);
    struct Case {
        int channels;
        bool second, third;
    } cases[] = {{1, false, false}, {2, true, false}, {3, true, true}};
    for (const Case& c : cases) {
        path.channelCount = c.channels;
        Vector3 out;
        double v2[3] = {-7, -7, -7}, v3[3] = {-7, -7, -7};
        path.EvaluateChannels(3.0, out, v2, v3);
        EXPECT_EQ(v2[0] == path.points[3].x, c.second) << "channels " << c.channels;
        EXPECT_EQ(v3[0] == path.points[3].x, c.third) << "channels " << c.channels;
        EXPECT_EQ(out.x, path.points[3].x);
    }
}

TEST(SplinePath, ResetLeavesThreeEmptyChannels) {
    for (int channels : {1, 2, 3}) {
        SplinePath path(channels);
        EXPECT_EQ(path.channelCount, channels);
        path.AddPoint(Vector3(1, 2, 3));
        path.Reset();
        EXPECT_EQ(path.channelCount, 3);
        EXPECT_EQ(path.pointCount, 0);
        EXPECT_TRUE(path.points.empty() && path.channel2.empty() && path.channel3.empty());
    }
    SplinePath fresh;
    EXPECT_EQ(fresh.channelCount, 3);
    EXPECT_EQ(fresh.pointCount, 0);
}

TEST(SplinePath, ReleaseFreesTheListsAndKeepsTheCounts) {
    SplinePath path = RingPath(8);
    path.channelCount = 2;
    path.Release();
    EXPECT_EQ(path.points.capacity(), 0u);
    EXPECT_EQ(path.channel3.capacity(), 0u);
    EXPECT_EQ(path.pointCount, 8);
    EXPECT_EQ(path.channelCount, 2);
}

TEST(SplinePath, ResamplesAtEqualArcLength) {
    // A flat ellipse with crowded and sparse control points: smooth, so chords between close
    // points measure arc length well, and unevenly spaced before resampling.
    SplinePath path;
    for (int k = 0; k < 14; ++k) {
        const double angle = 2.0 * M_PI * k / 14 + 0.3 * std::sin(2.0 * M_PI * k / 14);
        path.AddPoint(Vector3(6.0 * std::cos(angle), 4.0 * std::sin(angle), 1.0));
    }
    path.channelCount = 1;
    const Vector3 start = At(path, 0.0);
    const SplinePath old = path;
    const auto spread = [](const std::vector<Vector3>& points) {
        double shortest = 1e9, longest = 0;
        for (size_t i = 0; i < points.size(); ++i) {
            const double d = Gap(points[i], points[(i + 1) % points.size()]);
            shortest = std::min(shortest, d);
            longest = std::max(longest, d);
        }
        return longest / shortest;
    };
    ASSERT_GT(spread(old.points), 1.5);

    path.ResampleByArcLength(40, 2);
    ASSERT_EQ(path.pointCount, 40);
    EXPECT_EQ(path.channelCount, 3);
    ASSERT_EQ(path.points.size(), 40u);
    ASSERT_EQ(path.channel2.size(), 40u);
    ASSERT_EQ(path.channel3.size(), 40u);
    EXPECT_EQ(path.points[0].x, start.x);
    EXPECT_EQ(path.points[0].y, start.y);
    EXPECT_EQ(path.points[0].z, start.z);
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(path.channel2[i].x, path.points[i].x);
        EXPECT_EQ(path.channel3[i].z, path.points[i].z);
    }
    // Two chords per interval measure the length coarsely; neighbours still lie nearly equally
    // far apart, and every new point lies on the old curve.
    EXPECT_LT(spread(path.points), 1.1);
    for (int i = 0; i < 40; ++i) {
        double nearest = 1e9;
        for (int k = 0; k < 14 * 400; ++k)
            nearest = std::min(nearest, Gap(path.points[i], At(old, k / 400.0)));
        EXPECT_LT(nearest, 0.02) << "point " << i;
    }
}

TEST(SplinePath, CoincidentPointsResampleToCopies) {
    SplinePath path;
    for (int k = 0; k < 5; ++k) path.AddPoint(Vector3(1.5, -2.0, 4.25));
    path.ResampleByArcLength(12, 3);
    ASSERT_EQ(path.pointCount, 12);
    for (const Vector3& p : path.points) {
        EXPECT_EQ(p.x, 1.5);
        EXPECT_EQ(p.y, -2.0);
        EXPECT_EQ(p.z, 4.25);
    }
}

TEST(SplinePath, ResamplingTwiceReusesItsScratchAndMatches) {
    SplinePath a = RingPath(14), b = RingPath(14);
    a.ResampleByArcLength(40, 2);
    b.ResampleByArcLength(40, 2);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(Gap(a.points[i], b.points[i]), 0.0);
}

}  // namespace
