// Vector3: the engine's one vector record, with operations that never fail.
#pragma once
#include <cstdint>

enum Vector3State : int32_t {
    kVectorInvalid = 0,     // an operand like this yields the zero vector
    kVectorPlain = 1,       // built or computed
    kVectorNormalised = 2,  // normalised and not rebuilt since (length may differ after scaling)
};

struct Vector3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    int32_t state = kVectorPlain;

    Vector3() = default;
    Vector3(double ax, double ay, double az, int32_t st = kVectorPlain)
        : x(ax), y(ay), z(az), state(st) {}
};

// --- arithmetic: each writes into `out` and returns it; invalid operands give (0,0,0) plain
Vector3& Vector3Add(const Vector3& a, const Vector3& b, Vector3& out);       // out = a + b
Vector3& Vector3Subtract(const Vector3& a, const Vector3& b, Vector3& out);  // out = a - b
Vector3& Vector3Cross(const Vector3& a, const Vector3& b,
                      Vector3& out);                              // out = a x b (out not a or b)
Vector3& Vector3Scale(const Vector3& v, double k, Vector3& out);  // out = v * k, keeps v's state
Vector3& Vector3Normalize(Vector3& v);  // only plain vectors change; below 1e-8 they become zero

// --- value helpers for callers that prefer expressions
inline Vector3 operator+(const Vector3& a, const Vector3& b) {
    Vector3 r;
    return Vector3Add(a, b, r);
}
inline Vector3 operator-(const Vector3& a, const Vector3& b) {
    Vector3 r;
    return Vector3Subtract(a, b, r);
}
inline Vector3 operator*(const Vector3& v, double k) {
    Vector3 r;
    return Vector3Scale(v, k, r);
}
inline Vector3 Cross(const Vector3& a, const Vector3& b) {
    Vector3 r;
    return Vector3Cross(a, b, r);
}
inline Vector3 Normalized(Vector3 v) {
    return Vector3Normalize(v);
}
