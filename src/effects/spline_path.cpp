#include "effects/spline_path.h"

#include <cmath>

namespace {

struct Segment {
    int32_t i0, i1, i2, i3;  // the four control points around the segment
    double f;                // fraction along it
};

// Splits a parameter already moved far into the positive range; anything beyond the supported
// range (non-finite or huge) is wrapped so that no index ever leaves the path.
Segment SegmentAt(double shifted, int32_t n) {
    if (!(shifted >= 0.0 && shifted < 4.0e15)) {
        shifted = std::isfinite(shifted) ? std::fmod(shifted, n) : 0.0;
        if (shifted < 0.0) shifted += n;
    }
    const int64_t k = static_cast<int64_t>(shifted);
    const int32_t i1 = static_cast<int32_t>(k % n);
    Segment s;
    s.f = shifted - static_cast<double>(k);
    s.i1 = i1;
    s.i0 = i1 == 0 ? n - 1 : i1 - 1;
    s.i2 = i1 + 1 == n ? 0 : i1 + 1;
    s.i3 = s.i2 + 1 == n ? 0 : s.i2 + 1;
    return s;
}

Segment ShiftedSegment(double u, int32_t n) {
    return SegmentAt(u + 10000.0 * n, n);
}

// Cubic Hermite from p1 to p2 with Catmull-Rom tangents; f = 0 gives p1 exactly.
inline double Hermite(double p0, double p1, double p2, double p3, double f) {
    const double m1 = (p2 - p0) * 0.5;
    const double m2 = (p3 - p1) * 0.5;
    return p1 + m1 * f + (3.0 * p2 - 3.0 * p1 - 2.0 * m1 - m2) * f * f +
           (2.0 * p1 - 2.0 * p2 + m1 + m2) * f * f * f;
}

void Interpolate(const std::vector<Vector3>& list, const Segment& s, double xyz[3]) {
    const Vector3 &a = list[s.i0], &b = list[s.i1], &c = list[s.i2], &d = list[s.i3];
    xyz[0] = Hermite(a.x, b.x, c.x, d.x, s.f);
    xyz[1] = Hermite(a.y, b.y, c.y, d.y, s.f);
    xyz[2] = Hermite(a.z, b.z, c.z, d.z, s.f);
}

void InterpolateInto(const std::vector<Vector3>& list, const Segment& s, Vector3& out) {
    double xyz[3];
    Interpolate(list, s, xyz);
    out.x = xyz[0];
    out.y = xyz[1];
    out.z = xyz[2];
}

double Distance(const Vector3& a, const Vector3& b) {
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The resampling's length table and temporary points, kept between calls: the light paths are
// rebuilt every frame and should not allocate once the first frame has sized these.
struct ResampleScratch {
    std::vector<double> lengths;
    SplinePath path{1};
};

ResampleScratch& Scratch() {
    static ResampleScratch scratch;
    return scratch;
}

}  // namespace

void SplinePath::Init(int32_t channels) {
    Reset();
    channelCount = channels;
}

void SplinePath::Reset() {
    pointCount = 0;
    channelCount = 3;
    points.clear();
    channel2.clear();
    channel3.clear();
}

void SplinePath::Release() {
    std::vector<Vector3>().swap(points);
    std::vector<Vector3>().swap(channel2);
    std::vector<Vector3>().swap(channel3);
}

bool SplinePath::AddPoint(const Vector3& point) {
    if (pointCount >= kMaxSplinePoints) return false;
    // The lists may hold more than pointCount entries when a caller trimmed the count.
    points.resize(pointCount);
    channel2.resize(pointCount);
    channel3.resize(pointCount);
    points.push_back(point);
    channel2.push_back(point);
    channel3.push_back(point);
    ++pointCount;
    return true;
}

void SplinePath::Evaluate(double u, Vector3& out) const {
    const int32_t n = pointCount;
    if (n <= 0 || static_cast<int32_t>(points.size()) < n) return;
    Segment s;
    if (u > 2.0 && u < n - 2.0) {
        s = SegmentAt(u, n);
    } else {
        s = ShiftedSegment(u, n);
    }
    InterpolateInto(points, s, out);
}

void SplinePath::EvaluateChannels(double u, Vector3& out, double value2[3],
                                  double value3[3]) const {
    const int32_t n = pointCount;
    if (n <= 0 || static_cast<int32_t>(points.size()) < n) return;
    const Segment s = ShiftedSegment(u, n);
    InterpolateInto(points, s, out);
    if (channelCount >= 2 && static_cast<int32_t>(channel2.size()) >= n)
        Interpolate(channel2, s, value2);
    if (channelCount >= 3 && static_cast<int32_t>(channel3.size()) >= n)
        Interpolate(channel3, s, value3);
}

void SplinePath::ResampleByArcLength(int32_t count, int32_t subsamples) {
    const int32_t n = pointCount;
    if (n <= 0 || subsamples <= 0 || count < 0 || count > kMaxSplinePoints) return;
    ResampleScratch& scratch = Scratch();
    SplinePath& resampled = scratch.path;
    resampled.Init(1);

    // Cumulative chord lengths, subsamples chords per control-point interval.
    const int32_t chords = n * subsamples;
    std::vector<double>& lengths = scratch.lengths;
    lengths.resize(static_cast<size_t>(chords) + 1);
    lengths[0] = 0.0;
    Vector3 from, to;
    Evaluate(0.0, from);
    for (int32_t j = 0; j < chords; ++j) {
        Evaluate(static_cast<double>(j + 1) / subsamples, to);
        lengths[j + 1] = lengths[j] + Distance(from, to);
        from = to;
    }
    const double total = lengths[chords];

    // Targets grow with i, so the first chord holding one never lies before the previous one's.
    int32_t j = 0;
    for (int32_t i = 0; i < count; ++i) {
        const double target = static_cast<double>(i) / count * total;
        while (j < chords - 1 && !(lengths[j] <= target && target <= lengths[j + 1])) ++j;
        double chord = lengths[j + 1] - lengths[j];
        if (!(chord > 0.001)) chord = 0.001;
        const double u = ((target - lengths[j]) / chord + j) / subsamples;
        Vector3 point;
        Evaluate(u, point);
        resampled.AddPoint(point);
    }

    Reset();
    points.reserve(count);
    channel2.reserve(count);
    channel3.reserve(count);
    for (int32_t i = 0; i < count; ++i) AddPoint(resampled.points[i]);
}
