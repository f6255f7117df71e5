// SplinePath: a closed, uniformly parameterised Catmull-Rom curve through its control points,
// with up to two more channels of per-point vectors interpolated the same way. u = k lands on
// control point k (mod pointCount); u and u + pointCount give the same point.
#pragma once
#include <cstdint>
#include <vector>

#include "core/vector3.h"

struct SplinePath {
    std::vector<Vector3> points;    // channel 1: control-point positions
    std::vector<Vector3> channel2;  // channel 2, one per control point
    std::vector<Vector3> channel3;  // channel 3, one per control point
    int32_t channelCount = 3;       // channels in use, 1 to 3
    int32_t pointCount = 0;         // control points in use (at most 65535)

    SplinePath() { Reset(); }
    explicit SplinePath(int32_t channels) { Init(channels); }

    // --- building
    void Init(int32_t channels);          // empty path with `channels` channels
    void Reset();                         // no points, three channels; keeps the lists' storage
    void Release();                       // frees the lists' storage; counts stay as they are
    bool AddPoint(const Vector3& point);  // the point into all three lists; false when full

    // --- evaluation (needs at least 3 points; constant time, allocates nothing)
    void Evaluate(double u, Vector3& out) const;  // x, y, z of the position; state untouched
    // Position into out, channels 2 and 3 into value2 and value3 when channelCount allows.
    void EvaluateChannels(double u, Vector3& out, double value2[3], double value3[3]) const;

    // --- reshaping
    // count points at equal arc length along the present curve (subsamples chords per interval);
    // leaves three channels holding the same points.
    void ResampleByArcLength(int32_t count, int32_t subsamples);
};

constexpr int32_t kMaxSplinePoints = 65535;
