// The modelview, projection and texture matrix stacks, and GLU's projections and look-at.
#include <cmath>
#include <cstring>

#include "fixed_function/fixed_function_internal.h"

namespace ffgl {
namespace detail {

// --- matrices

void Identity(float* m) {
    // The indices below 16 that divide by 5 are 0, 5, 10 and 15, the diagonal.
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

// m := m * n
void Multiply(float* m, const float* n) {
    // The product is built aside because each column of the result reads all of m: writing into m
    // directly would spoil the sums still to come.
    float r[16];
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) {
            float s = 0;
            // Storage is column-major, with element (row, col) at col * 4 + row. For row 1, col 2
            // this gives r[9] = m[1]*n[8] + m[5]*n[9] + m[9]*n[10] + m[13]*n[11].
            for (int k = 0; k < 4; ++k) s += m[k * 4 + row] * n[col * 4 + k];
            r[col * 4 + row] = s;
        }
    std::memcpy(m, r, sizeof r);
}

MatrixStack& CurrentStack() {
    switch (L.c->a.matrixMode) {
        case GL_PROJECTION:
            return L.c->projection;
        case GL_TEXTURE:
            return L.c->texture;
        // MatrixMode stores whatever value it is given, so any mode but the two above lands on the
        // modelview stack.
        default:
            return L.c->modelview;
    }
}
float* CurrentMatrix() {
    return Top(CurrentStack());
}

}  // namespace detail

using namespace detail;

// --- matrices

void MatrixMode(GLenum mode) {
    L.c->a.matrixMode = mode;
}
void LoadIdentity() {
    Identity(CurrentMatrix());
}
void LoadMatrixf(const GLfloat* m) {
    std::memcpy(CurrentMatrix(), m, 16 * sizeof(float));
}
void LoadMatrixd(const GLdouble* m) {
    float* t = CurrentMatrix();
    for (int i = 0; i < 16; ++i) t[i] = static_cast<float>(m[i]);
}
void MultMatrixf(const GLfloat* m) {
    // The new matrix goes on the right, so it acts on a vertex before whatever the current matrix
    // already held.
    Multiply(CurrentMatrix(), m);
}
void MultMatrixd(const GLdouble* m) {
    float f[16];
    for (int i = 0; i < 16; ++i) f[i] = static_cast<float>(m[i]);
    Multiply(CurrentMatrix(), f);
}
void PushMatrix() {
    // When Record returns true the call ends here and the stack is left as it was.
    if (Record(ListOpKind::PushMatrix)) return;
    MatrixStack& s = CurrentStack();
    // depth is the index of the top level, so the last usable one is kMatrixDepth - 1. A push
    // beyond it sets the error and changes nothing.
    if (s.depth + 1 == kMatrixDepth) return SetError(GL_STACK_OVERFLOW);
    // The new top starts as a copy of the old one. The copy comes before the increment because
    // both indices count from the old depth.
    std::memcpy(s.levels[s.depth + 1], s.levels[s.depth], sizeof(Matrix));
    ++s.depth;
}
void PopMatrix() {
    if (Record(ListOpKind::PopMatrix)) return;
    MatrixStack& s = CurrentStack();
    // Level 0 can't be popped, so there is always a current matrix.
    if (s.depth == 0) return SetError(GL_STACK_UNDERFLOW);
    --s.depth;
}
void Translatef(GLfloat x, GLfloat y, GLfloat z) {
    if (Record(ListOpKind::Translate, 0, 0, x, y, z)) return;
    float* m = CurrentMatrix();
    // This equals multiplying by a translation matrix, but only the fourth column changes, so it
    // can be done in place. From the identity, (2, 3, 4) leaves 2, 3, 4, 1 in m[12] to m[15].
    for (int row = 0; row < 4; ++row) m[12 + row] += m[row] * x + m[4 + row] * y + m[8 + row] * z;
}
void Translated(GLdouble x, GLdouble y, GLdouble z) {
    Translatef(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}
void Rotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
    if (Record(ListOpKind::Rotate, 0, 0, angle, x, y, z)) return;
    const float length = std::sqrt(x * x + y * y + z * z);
    // An axis of zero length has no direction; returning keeps the matrix and avoids dividing by
    // zero.
    if (length == 0.0f) return;
    x /= length, y /= length, z /= length;
    const float radians = angle * 3.14159265358979323846f / 180.0f;
    const float s = std::sin(radians), c = std::cos(radians), t = 1.0f - c;
    // Written column by column. For 90 degrees about z, s is 1 and c about 0, so the first column
    // is (0, 1, 0) and x turns onto y.
    const float r[16] = {t * x * x + c,
                         t * x * y + s * z,
                         t * x * z - s * y,
                         0,
                         t * x * y - s * z,
                         t * y * y + c,
                         t * y * z + s * x,
                         0,
                         t * x * z + s * y,
                         t * y * z - s * x,
                         t * z * z + c,
                         0,
                         0,
                         0,
                         0,
                         1};
    Multiply(CurrentMatrix(), r);
}
void Rotated(GLdouble angle, GLdouble x, GLdouble y, GLdouble z) {
    Rotatef(static_cast<float>(angle), static_cast<float>(x), static_cast<float>(y),
            static_cast<float>(z));
}
void Scalef(GLfloat x, GLfloat y, GLfloat z) {
    if (Record(ListOpKind::Scale, 0, 0, x, y, z)) return;
    float* m = CurrentMatrix();
    // The fourth column is left alone, so an existing translation is not scaled.
    for (int row = 0; row < 4; ++row) m[row] *= x, m[4 + row] *= y, m[8 + row] *= z;
}
void Scaled(GLdouble x, GLdouble y, GLdouble z) {
    Scalef(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}
void Ortho(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble near,
           GLdouble far) {
    // Each pair is subtracted to form a divisor below. Reversed or negative bounds pass; only
    // equal ones are refused.
    if (left == right || bottom == top || near == far) return SetError(GL_INVALID_VALUE);
    // With left 0 and right 800, x is scaled by 0.0025 and shifted by -1, so 0 maps to -1 and 800
    // to 1.
    GLdouble m[16] = {2 / (right - left),
                      0,
                      0,
                      0,
                      0,
                      2 / (top - bottom),
                      0,
                      0,
                      0,
                      0,
                      -2 / (far - near),
                      0,
                      -(right + left) / (right - left),
                      -(top + bottom) / (top - bottom),
                      -(far + near) / (far - near),
                      1};
    MultMatrixd(m);
}
void Frustum(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble near,
             GLdouble far) {
    if (near <= 0 || far <= 0 || left == right || bottom == top || near == far)
        return SetError(GL_INVALID_VALUE);
    // The -1 at index 11 makes w equal to -z, which gives the perspective divide. With near 1 and
    // far 3, m[10] is -2 and m[14] is -3: z = -1 gives -1 / 1 = -1, and z = -3 gives 3 / 3 = 1.
    GLdouble m[16] = {2 * near / (right - left),
                      0,
                      0,
                      0,
                      0,
                      2 * near / (top - bottom),
                      0,
                      0,
                      (right + left) / (right - left),
                      (top + bottom) / (top - bottom),
                      -(far + near) / (far - near),
                      -1,
                      0,
                      0,
                      -2 * far * near / (far - near),
                      0};
    MultMatrixd(m);
}
void Perspective(GLdouble fovy, GLdouble aspect, GLdouble near, GLdouble far) {
    const double radians = fovy / 2 * 3.14159265358979323846 / 180;
    const double deltaZ = far - near;
    const double sine = std::sin(radians);
    // Unlike Ortho and Frustum, this returns without setting an error; the matrix stays as it was.
    if (deltaZ == 0 || sine == 0 || aspect == 0) return;
    const double cotangent = std::cos(radians) / sine;
    // aspect divides only the x scale, so fovy is the vertical angle: 90 degrees with aspect 2
    // gives scales of 0.5 and 1.
    GLdouble m[16] = {cotangent / aspect,
                      0,
                      0,
                      0,
                      0,
                      cotangent,
                      0,
                      0,
                      0,
                      0,
                      -(far + near) / deltaZ,
                      -1,
                      0,
                      0,
                      -2 * near * far / deltaZ,
                      0};
    MultMatrixd(m);
}
void LookAt(GLdouble eyeX, GLdouble eyeY, GLdouble eyeZ, GLdouble centreX, GLdouble centreY,
            GLdouble centreZ, GLdouble upX, GLdouble upY, GLdouble upZ) {
    float forward[3] = {static_cast<float>(centreX - eyeX), static_cast<float>(centreY - eyeY),
                        static_cast<float>(centreZ - eyeZ)};
    float up[3] = {static_cast<float>(upX), static_cast<float>(upY), static_cast<float>(upZ)};
    auto normalise = [](float* v) {
        const float r = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        if (r == 0.0f) return;
        v[0] /= r, v[1] /= r, v[2] /= r;
    };
    auto cross = [](const float* a, const float* b, float* out) {
        out[0] = a[1] * b[2] - a[2] * b[1];
        out[1] = a[2] * b[0] - a[0] * b[2];
        out[2] = a[0] * b[1] - a[1] * b[0];
    };
    normalise(forward);
    float side[3];
    cross(forward, up, side);
    // The cross product's length depends on the length of up and its angle to forward, so it must
    // be normalised.
    normalise(side);
    // up is replaced by a vector perpendicular to both others, so the caller's up need be neither
    // a unit vector nor at right angles to the view.
    cross(side, forward, up);
    // side, up and -forward become the rows, though the array lists columns, so the view direction
    // maps to -z.
    const float m[16] = {side[0], up[0], -forward[0], 0, side[1], up[1], -forward[1], 0,
                         side[2], up[2], -forward[2], 0, 0,       0,     0,           1};
    MultMatrixf(m);
    // Multiplied in after the rotation, the translation acts on vertices first: the eye moves to
    // the origin, then the scene turns about it.
    Translated(-eyeX, -eyeY, -eyeZ);
}
void Ortho2D(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top) {
    // With these bounds Ortho's z scale is -1 and its z offset 0, so z is merely negated.
    Ortho(left, right, bottom, top, -1, 1);
}

}  // namespace ffgl
