/*
 * Does component arithmetic into storage the caller owns and hands that storage back, so calls can
 * be chained. Sums, differences and cross products share one writer that marks the result plain;
 * scaling carries the operand's state over, and normalising skips a vector that is not plain.
 */
#include "core/vector3.h"

#include <cmath>

static bool BothUsable(const Vector3& a, const Vector3& b) {
    return a.state != kVectorInvalid && b.state != kVectorInvalid;
}

// The components arrive by value, so a sum is complete before out is written and out may be one of
// its operands.
static Vector3& SetPlain(Vector3& out, double x, double y, double z) {
    out.x = x;
    out.y = y;
    out.z = z;
    out.state = kVectorPlain;
    return out;
}

Vector3& Vector3Add(const Vector3& a, const Vector3& b, Vector3& out) {
    if (!BothUsable(a, b)) return SetPlain(out, 0, 0, 0);
    return SetPlain(out, a.x + b.x, a.y + b.y, a.z + b.z);
}

Vector3& Vector3Subtract(const Vector3& a, const Vector3& b, Vector3& out) {
    if (!BothUsable(a, b)) return SetPlain(out, 0, 0, 0);
    return SetPlain(out, a.x - b.x, a.y - b.y, a.z - b.z);
}

Vector3& Vector3Cross(const Vector3& a, const Vector3& b, Vector3& out) {
    if (!BothUsable(a, b)) return SetPlain(out, 0, 0, 0);
    return SetPlain(out, a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

Vector3& Vector3Scale(const Vector3& v, double k, Vector3& out) {
    if (v.state == kVectorInvalid) return SetPlain(out, 0, 0, 0);
    const int32_t state = v.state;
    out.x = v.x * k;
    out.y = v.y * k;
    out.z = v.z * k;
    out.state = state;
    return out;
}

Vector3& Vector3Normalize(Vector3& v) {
    if (v.state != kVectorPlain) return v;
    const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    v.state = kVectorNormalised;
    // Avoids dividing by a length near zero; the zeroed vector still counts as normalised.
    if (length < 1e-8) {
        v.x = v.y = v.z = 0.0;
    } else {
        const double inverse = 1.0 / length;
        v.x *= inverse;
        v.y *= inverse;
        v.z *= inverse;
    }
    return v;
}
