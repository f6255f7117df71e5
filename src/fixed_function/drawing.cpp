// Immediate mode and vertex arrays into the vertex buffer, and the batch: primitives drawn one
// after another under the same state go to the real GL as one draw.
#include <algorithm>
#include <cstring>

#include "fixed_function/fixed_function_internal.h"

namespace ffgl {
namespace detail {
namespace {

// Hands `count` vertices to the real GL and draws them as `mode` (GL_QUADS and GL_QUAD_STRIP
// through their blocks of the index buffer), with the state already applied.
void Send(GLenum mode, const Vertex* vertices, int count) {
    driver.BufferData(GL_ARRAY_BUFFER, static_cast<ptrdiff_t>(count * sizeof(Vertex)), vertices,
                      GL_STREAM_DRAW);
    if (L.fragmentQuery) driver.BeginQuery(GL_SAMPLES_PASSED, L.fragmentQuery);
    ++L.counts.bufferUploads;
    L.counts.uploadBytes += count * static_cast<long long>(sizeof(Vertex));
    ++L.counts.draws;
    L.counts.vertices += count;
    if (mode == GL_QUADS)
        driver.DrawElements(GL_TRIANGLES, count / 4 * 6, GL_UNSIGNED_SHORT, nullptr);
    else if (mode == GL_QUAD_STRIP)
        driver.DrawElements(GL_TRIANGLES, (count / 2 - 1) * 6, GL_UNSIGNED_SHORT,
                            reinterpret_cast<const void*>(kQuadIndices * sizeof(uint16_t)));
    else
        driver.DrawArrays(mode, 0, count);
    if (L.fragmentQuery) {
        // Waits for the draw: a counting run measures work, not time.
        driver.EndQuery(GL_SAMPLES_PASSED);
        GLuint fragments = 0;
        driver.GetQueryObjectuiv(L.fragmentQuery, GL_QUERY_RESULT, &fragments);
        L.counts.fragments += fragments;
    }
}

void ApplyDrawState() {
    SyncState();
    const bool textured = (L.c->a.enabled & kTexture2DBit) && L.c->a.texture != 0;
    if (textured) SyncTexture();
    UseVariant(textured);
}

// The part of `count` vertices of `mode` that makes whole primitives, and the mode the real GL
// draws them as (GL_QUADS and GL_QUAD_STRIP standing for the index buffer); 0 when nothing is
// drawn.
int WholePrimitives(GLenum mode, int count, GLenum* realMode) {
    *realMode = mode;
    switch (mode) {
        case GL_QUADS:
            return count - count % 4;
        case GL_TRIANGLES:
            return count - count % 3;
        case GL_LINES:
            return count - count % 2;
        case GL_QUAD_STRIP:
            return count < 4 ? 0 : count - count % 2;
        case GL_TRIANGLE_STRIP:
            return count < 3 ? 0 : count;
        case GL_POLYGON:
            *realMode = GL_TRIANGLE_FAN;
            return count;
        default:
            return count;
    }
}

// Draws `count` vertices of L.vertices as `mode` now, after any batch.
void DrawVertices(GLenum mode, int count) {
    GLenum realMode = mode;
    count = WholePrimitives(mode, count, &realMode);
    if (count <= 0) return;
    ApplyDrawState();
    Real();
    Send(realMode, L.vertices.data(), count);
}

// A finished primitive: into the batch when it can join it (strips joined by degenerate
// triangles, which cover no pixel), else drawn now.
void Gather(GLenum mode, int count) {
    GLenum realMode = mode;
    count = WholePrimitives(mode, count, &realMode);
    if (count <= 0) return;
    const bool strip = realMode == GL_TRIANGLE_STRIP;
    // A quad strip joins the batch as its quads, each round in GL's order so that it is split
    // along the same diagonal.
    const bool quadStrip = realMode == GL_QUAD_STRIP;
    if (!strip && !quadStrip && realMode != GL_QUADS && realMode != GL_TRIANGLES &&
        realMode != GL_LINES && realMode != GL_POINTS)
        return DrawVertices(mode, count);
    const GLenum batchMode = quadStrip ? GL_QUADS : realMode;
    const int batchVertices = quadStrip ? 2 * count - 4 : count;
    ApplyDrawState();  // a change draws the batch first
    // A strip joins by repeating the batch's last vertex and its own first, once more when
    // needed so that it starts on an even vertex and keeps its facing.
    int join = 0;
    if (L.batchCount > 0 && strip) join = 2 + L.batchCount % 2;
    if (L.batchCount > 0 &&
        (L.batchMode != batchMode || L.batchCount + join + batchVertices > kBatchVertices)) {
        DrawBatch();
        join = 0;
    }
    if (batchVertices > kBatchVertices) return Send(realMode, L.vertices.data(), count);
    Vertex* out = L.batch.data() + L.batchCount;
    if (join) {
        *out++ = L.batch[L.batchCount - 1];
        for (int i = 1; i < join; ++i) *out++ = L.vertices[0];
    }
    if (quadStrip) {
        for (int i = 0; i + 3 < count; i += 2) {
            *out++ = L.vertices[i];
            *out++ = L.vertices[i + 1];
            *out++ = L.vertices[i + 3];
            *out++ = L.vertices[i + 2];
        }
    } else {
        std::copy(L.vertices.begin(), L.vertices.begin() + count, out);
    }
    L.batchCount += join + batchVertices;
    L.batchMode = batchMode;
}

// A full vertex buffer in the middle of a primitive: draw what is complete and keep what the
// rest of the primitive still joins to.
void DrawPartial() {
    int keep = 0;
    switch (L.mode) {
        case GL_QUADS:
            keep = L.count % 4;
            break;
        case GL_TRIANGLES:
            keep = L.count % 3;
            break;
        case GL_LINES:
            keep = L.count % 2;
            break;
        case GL_QUAD_STRIP:
        case GL_TRIANGLE_STRIP:
            keep = 2 + L.count % 2;
            break;
        case GL_LINE_STRIP:
            keep = 1;
            break;
        default:
            keep = 0;
            break;
    }
    if (L.mode == GL_TRIANGLE_FAN || L.mode == GL_POLYGON) {
        DrawVertices(L.mode, L.count);
        L.vertices[1] = L.vertices[L.count - 1];
        L.count = 2;
        return;
    }
    DrawVertices(L.mode, L.count - keep);
    std::copy(L.vertices.begin() + (L.count - keep), L.vertices.begin() + L.count,
              L.vertices.begin());
    L.count = keep;
}

// Reads element `i` of a client array as floats.
void ReadArray(const ClientArray& array, int i, int defaults, float* out) {
    const int size = array.size;
    if (array.type == GL_FLOAT) {
        const GLsizei stride = array.stride ? array.stride : size * sizeof(float);
        const float* p = reinterpret_cast<const float*>(static_cast<const char*>(array.pointer) +
                                                        static_cast<size_t>(i) * stride);
        for (int k = 0; k < size && k < 4; ++k) out[k] = p[k];
    } else if (array.type == GL_DOUBLE) {
        const GLsizei stride = array.stride ? array.stride : size * sizeof(double);
        const double* p = reinterpret_cast<const double*>(static_cast<const char*>(array.pointer) +
                                                          static_cast<size_t>(i) * stride);
        for (int k = 0; k < size && k < 4; ++k) out[k] = static_cast<float>(p[k]);
    } else if (array.type == GL_UNSIGNED_BYTE) {
        const GLsizei stride = array.stride ? array.stride : size;
        const uint8_t* p =
            static_cast<const uint8_t*>(array.pointer) + static_cast<size_t>(i) * stride;
        for (int k = 0; k < size && k < 4; ++k) out[k] = p[k] / 255.0f;
    }
    (void)defaults;
}

}  // namespace

void DrawBatch() {
    const int count = L.batchCount;
    L.batchCount = 0;
    Send(L.batchMode, L.batch.data(), count);
}

// Brings the real GL to the state a draw needs now.
void EmitVertex(float x, float y, float z, float w) {
    if (Record(ListOpKind::Vertex, 0, 0, x, y, z, w)) return;
    if (!L.inBegin) return;
    if (L.count == kMaxVertices) DrawPartial();
    Vertex& v = L.vertices[L.count++];
    v.position[0] = x, v.position[1] = y, v.position[2] = z, v.position[3] = w;
    std::memcpy(v.colour, L.c->a.colour, sizeof v.colour);
    std::memcpy(v.texCoord, L.c->a.texCoord, sizeof v.texCoord);
}

void SetColour(float r, float g, float b, float a) {
    if (Record(ListOpKind::Colour, 0, 0, r, g, b, a)) return;
    float* c = L.c->a.colour;
    c[0] = r, c[1] = g, c[2] = b, c[3] = a;
}

void SetTexCoord(float s, float t) {
    if (Record(ListOpKind::TexCoord, 0, 0, s, t)) return;
    float* c = L.c->a.texCoord;
    c[0] = s, c[1] = t, c[2] = 0, c[3] = 1;
}

}  // namespace detail

using namespace detail;

// --- immediate mode

void Begin(GLenum mode) {
    if (Record(ListOpKind::Begin, mode)) return;
    if (L.inBegin) return SetError(GL_INVALID_OPERATION);
    L.inBegin = true;
    L.mode = mode;
    L.count = 0;
}

void End() {
    if (Record(ListOpKind::End)) return;
    if (!L.inBegin) return SetError(GL_INVALID_OPERATION);
    L.inBegin = false;
    Gather(L.mode, L.count);
    L.count = 0;
}

void Vertex2f(GLfloat x, GLfloat y) {
    EmitVertex(x, y, 0, 1);
}
void Vertex2i(GLint x, GLint y) {
    EmitVertex(static_cast<float>(x), static_cast<float>(y), 0, 1);
}
void Vertex2d(GLdouble x, GLdouble y) {
    EmitVertex(static_cast<float>(x), static_cast<float>(y), 0, 1);
}
void Vertex3f(GLfloat x, GLfloat y, GLfloat z) {
    EmitVertex(x, y, z, 1);
}
void Vertex3d(GLdouble x, GLdouble y, GLdouble z) {
    EmitVertex(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), 1);
}
void Vertex3fv(const GLfloat* v) {
    EmitVertex(v[0], v[1], v[2], 1);
}
void Vertex3dv(const GLdouble* v) {
    Vertex3d(v[0], v[1], v[2]);
}
void Color3f(GLfloat r, GLfloat g, GLfloat b) {
    SetColour(r, g, b, 1);
}
void Color3d(GLdouble r, GLdouble g, GLdouble b) {
    SetColour(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b), 1);
}
void Color3ub(GLubyte r, GLubyte g, GLubyte b) {
    SetColour(r / 255.0f, g / 255.0f, b / 255.0f, 1);
}
void Color3fv(const GLfloat* v) {
    SetColour(v[0], v[1], v[2], 1);
}
void Color4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
    SetColour(r, g, b, a);
}
void Color4d(GLdouble r, GLdouble g, GLdouble b, GLdouble a) {
    SetColour(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b),
              static_cast<float>(a));
}
void Color4ub(GLubyte r, GLubyte g, GLubyte b, GLubyte a) {
    SetColour(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f);
}
void Color4fv(const GLfloat* v) {
    SetColour(v[0], v[1], v[2], v[3]);
}
void TexCoord2f(GLfloat s, GLfloat t) {
    SetTexCoord(s, t);
}
void TexCoord2d(GLdouble s, GLdouble t) {
    SetTexCoord(static_cast<float>(s), static_cast<float>(t));
}
void TexCoord2fv(const GLfloat* v) {
    SetTexCoord(v[0], v[1]);
}
void Normal3f(GLfloat x, GLfloat y, GLfloat z) {
    if (Record(ListOpKind::Normal, 0, 0, x, y, z)) return;
    float* n = L.c->a.normal;
    n[0] = x, n[1] = y, n[2] = z;
}
void Normal3d(GLdouble x, GLdouble y, GLdouble z) {
    Normal3f(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}

// --- vertex arrays

namespace {
ClientArray* ArrayFor(GLenum array) {
    switch (array) {
        case GL_VERTEX_ARRAY:
            return &L.c->client.vertex;
        case GL_COLOR_ARRAY:
            return &L.c->client.colour;
        case GL_TEXTURE_COORD_ARRAY:
            return &L.c->client.texCoord;
        default:
            return nullptr;
    }
}
void SetArray(ClientArray* array, GLint size, GLenum type, GLsizei stride, const void* pointer) {
    array->size = size, array->type = type, array->stride = stride, array->pointer = pointer;
}
}  // namespace

void EnableClientState(GLenum array) {
    if (ClientArray* a = ArrayFor(array)) a->enabled = true;
}
void DisableClientState(GLenum array) {
    if (ClientArray* a = ArrayFor(array)) a->enabled = false;
}
void VertexPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) {
    SetArray(&L.c->client.vertex, size, type, stride, pointer);
}
void ColorPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) {
    SetArray(&L.c->client.colour, size, type, stride, pointer);
}
void TexCoordPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) {
    SetArray(&L.c->client.texCoord, size, type, stride, pointer);
}

void DrawArrays(GLenum mode, GLint first, GLsizei count) {
    const ClientState& s = L.c->client;
    if (!s.vertex.enabled || !s.vertex.pointer || first < 0 || count < 0)
        return SetError(GL_INVALID_OPERATION);
    if (L.inBegin) return SetError(GL_INVALID_OPERATION);
    Begin(mode);
    for (GLsizei i = 0; i < count; ++i) {
        const int index = first + i;
        if (s.colour.enabled && s.colour.pointer) {
            float c[4] = {0, 0, 0, 1};
            ReadArray(s.colour, index, 4, c);
            SetColour(c[0], c[1], c[2], c[3]);
        }
        if (s.texCoord.enabled && s.texCoord.pointer) {
            float t[4] = {0, 0, 0, 1};
            ReadArray(s.texCoord, index, 4, t);
            SetTexCoord(t[0], t[1]);
        }
        float p[4] = {0, 0, 0, 1};
        ReadArray(s.vertex, index, 4, p);
        EmitVertex(p[0], p[1], p[2], p[3]);
    }
    End();
}

}  // namespace ffgl
