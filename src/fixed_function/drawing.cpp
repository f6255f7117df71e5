// Immediate mode and vertex arrays into the vertex buffer, and the batch: primitives drawn one
// after another under the same state go to the real GL as one draw.
#include <algorithm>
#include <cstring>

#include "fixed_function/fixed_function_internal.h"

namespace ffgl {
namespace detail {
namespace {

// Whether the program in use reads texture coordinates: all but the untextured ones (a
// combiner's always does), and any when the program is not known.
bool ProgramReadsTexCoords() {
    return L.program < 0 || L.program >= kShaderVariants || L.program / kFogModes != kUntextured;
}

// The least of each vertex that gives the program in use the same values.
PackedLayout LayoutFor(const Vertex* vertices, int count) {
    PackedLayout layout;
    layout.positionSize = 3;
    layout.texCoordSize = ProgramReadsTexCoords() ? 2 : 0;
    for (int i = 0; i < count; ++i) {
        const Vertex& v = vertices[i];
        if (v.position[3] != 1.0f) layout.positionSize = 4;
        if (layout.texCoordSize == 2 && (v.texCoord[2] != 0.0f || v.texCoord[3] != 1.0f))
            layout.texCoordSize = 4;
    }
    return layout;
}

// Points the attributes at the vertex buffer in `layout`, unless they already are; a
// coordinate the program does not read comes from no array.
void PointAttributes(const PackedLayout& layout) {
    if (L.layoutKnown && L.layout == layout) return;
    const GLsizei stride = static_cast<GLsizei>(layout.Floats() * sizeof(float));
    const auto at = [](int floats) {
        return reinterpret_cast<const void*>(static_cast<uintptr_t>(floats) * sizeof(float));
    };
    driver.VertexAttribPointer(0, layout.positionSize, GL_FLOAT, GL_FALSE, stride, at(0));
    driver.VertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, stride, at(layout.positionSize));
    const bool wasRead = L.layoutKnown && L.layout.texCoordSize > 0;
    if (layout.texCoordSize > 0) {
        if (!wasRead) driver.EnableVertexAttribArray(2);
        driver.VertexAttribPointer(2, layout.texCoordSize, GL_FLOAT, GL_FALSE, stride,
                                   at(layout.positionSize + 4));
    } else if (wasRead || !L.layoutKnown) {
        driver.DisableVertexAttribArray(2);
    }
    L.layout = layout;
    L.layoutKnown = true;
}

// Hands `count` vertices to the real GL's vertex buffer, packed as the program in use needs.
void Upload(const Vertex* vertices, int count) {
    const PackedLayout layout = LayoutFor(vertices, count);
    float* out = L.packed.data();
    for (int i = 0; i < count; ++i) {
        const Vertex& v = vertices[i];
        std::memcpy(out, v.position, layout.positionSize * sizeof(float));
        out += layout.positionSize;
        std::memcpy(out, v.colour, sizeof v.colour);
        out += 4;
        std::memcpy(out, v.texCoord, layout.texCoordSize * sizeof(float));
        out += layout.texCoordSize;
    }
    PointAttributes(layout);
    const ptrdiff_t bytes = (out - L.packed.data()) * static_cast<ptrdiff_t>(sizeof(float));
    driver.BufferData(GL_ARRAY_BUFFER, bytes, L.packed.data(), GL_STREAM_DRAW);
    ++L.counts.bufferUploads;
    L.counts.uploadBytes += bytes;
    ++L.counts.draws;
    L.counts.vertices += count;
}

// Runs `draw` (the uploaded vertices drawn), counting its fragments when asked to.
template <typename Draw>
void Counted(Draw draw) {
    if (L.fragmentQuery) driver.BeginQuery(GL_SAMPLES_PASSED, L.fragmentQuery);
    draw();
    if (L.fragmentQuery) {
        // Waits for the draw: a counting run measures work, not time.
        driver.EndQuery(GL_SAMPLES_PASSED);
        GLuint fragments = 0;
        driver.GetQueryObjectuiv(L.fragmentQuery, GL_QUERY_RESULT, &fragments);
        L.counts.fragments += fragments;
    }
}

// Hands `count` vertices to the real GL and draws them as `mode` (GL_QUADS and GL_QUAD_STRIP
// through their blocks of the index buffer), with the state already applied.
void Send(GLenum mode, const Vertex* vertices, int count) {
    Upload(vertices, count);
    Counted([&] {
        if (mode == GL_QUADS)
            driver.DrawElements(GL_TRIANGLES, count / 4 * 6, GL_UNSIGNED_SHORT, nullptr);
        else if (mode == GL_QUAD_STRIP)
            driver.DrawElements(GL_TRIANGLES, (count / 2 - 1) * 6, GL_UNSIGNED_SHORT,
                                reinterpret_cast<const void*>(kQuadIndices * sizeof(uint16_t)));
        else
            driver.DrawArrays(mode, 0, count);
    });
}

// Send for triangles of `count` vertices given by `indexCount` indices of their own.
void SendIndexed(const Vertex* vertices, int count, const uint16_t* indices, int indexCount) {
    Upload(vertices, count);
    const ptrdiff_t bytes = indexCount * static_cast<ptrdiff_t>(sizeof(uint16_t));
    driver.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, L.batchIndexBuffer);
    driver.BufferData(GL_ELEMENT_ARRAY_BUFFER, bytes, indices, GL_STREAM_DRAW);
    ++L.counts.bufferUploads;
    L.counts.uploadBytes += bytes;
    Counted([&] { driver.DrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_SHORT, nullptr); });
    driver.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, L.quadIndexBuffer);
}

// The triangles of `count` vertices of quads (or of a quad strip) from `first` on in the batch,
// each quad split along the diagonal from its first vertex, as GL splits it.
void AddQuadIndices(int first, int count, bool strip) {
    uint16_t* out = L.batchIndices.data() + L.batchIndexCount;
    const int step = strip ? 2 : 4;
    for (int q = first; q + 3 < first + count; q += step) {
        // round the quad: a strip's q, q + 1, q + 3, q + 2; a quad's own four in order
        const uint16_t a = static_cast<uint16_t>(q), b = static_cast<uint16_t>(q + 1),
                       c = static_cast<uint16_t>(strip ? q + 3 : q + 2),
                       d = static_cast<uint16_t>(strip ? q + 2 : q + 3);
        const uint16_t triangles[6] = {a, b, c, a, c, d};
        out = std::copy(triangles, triangles + 6, out);
    }
    L.batchIndexCount = static_cast<int>(out - L.batchIndices.data());
    if (strip) L.batchHasStrip = true;
}

// Brings the real GL to the state a draw needs now; the units it textures from.
int ApplyDrawState() {
    SyncState();
    uint32_t borders = 0;
    const int units = UnitsTextured(&borders);
    if (units > 0) SyncTexture(0);
    if (units > 1) SyncUnits(units);
    UseVariant(units, borders);
    return units;
}

// Send, with the coordinates of units 1 and up from a buffer of their own.
void SendWithUnits(GLenum mode, int count, int units) {
    const ptrdiff_t bytes = static_cast<ptrdiff_t>(count * sizeof(UnitCoords));
    driver.BindBuffer(GL_ARRAY_BUFFER, L.unitBuffer);
    driver.BufferData(GL_ARRAY_BUFFER, bytes, L.unitCoords.data(), GL_STREAM_DRAW);
    ++L.counts.bufferUploads;
    L.counts.uploadBytes += bytes;
    for (int unit = 1; unit < units; ++unit) {
        const GLuint attribute = static_cast<GLuint>(2 + unit);
        driver.EnableVertexAttribArray(attribute);
        driver.VertexAttribPointer(attribute, 2, GL_FLOAT, GL_FALSE, sizeof(UnitCoords),
                                   reinterpret_cast<const void*>((unit - 1) * 2 * sizeof(float)));
    }
    driver.BindBuffer(GL_ARRAY_BUFFER, L.vertexBuffer);
    Send(mode, L.vertices.data(), count);
    for (int unit = 1; unit < units; ++unit)
        driver.DisableVertexAttribArray(static_cast<GLuint>(2 + unit));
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
    const int units = ApplyDrawState();
    Real();
    if (units > 1)
        SendWithUnits(realMode, count, units);
    else
        Send(realMode, L.vertices.data(), count);
}

// A finished primitive: into the batch when it can join it (strips joined by degenerate
// triangles, which cover no pixel), else drawn now.
void Gather(GLenum mode, int count) {
    GLenum realMode = mode;
    count = WholePrimitives(mode, count, &realMode);
    if (count <= 0) return;
    // The batch holds one texture coordinate a vertex.
    if (L.c->a.unitsTextured) return DrawVertices(mode, count);
    const bool strip = realMode == GL_TRIANGLE_STRIP;
    // A quad strip joins a batch of quads by the indices of its quads, each round in GL's order
    // so that it is split along the same diagonal.
    const bool quadStrip = realMode == GL_QUAD_STRIP;
    if (!strip && !quadStrip && realMode != GL_QUADS && realMode != GL_TRIANGLES &&
        realMode != GL_LINES && realMode != GL_POINTS)
        return DrawVertices(mode, count);
    const GLenum batchMode = quadStrip ? GL_QUADS : realMode;
    // A quad strip's quads share its vertices by their indices.
    const int batchVertices = count;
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
    std::copy(L.vertices.begin(), L.vertices.begin() + count, out);
    if (batchMode == GL_QUADS) AddQuadIndices(L.batchCount, count, quadStrip);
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
        L.unitCoords[1] = L.unitCoords[L.count - 1];
        L.count = 2;
        return;
    }
    DrawVertices(L.mode, L.count - keep);
    std::copy(L.vertices.begin() + (L.count - keep), L.vertices.begin() + L.count,
              L.vertices.begin());
    std::copy(L.unitCoords.begin() + (L.count - keep), L.unitCoords.begin() + L.count,
              L.unitCoords.begin());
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
    const int count = L.batchCount, indexCount = L.batchIndexCount;
    const bool indexed = L.batchHasStrip;
    L.batchCount = 0, L.batchIndexCount = 0;
    L.batchHasStrip = false;
    if (indexed)
        SendIndexed(L.batch.data(), count, L.batchIndices.data(), indexCount);
    else
        Send(L.batchMode, L.batch.data(), count);
}

void EmitVertex(float x, float y, float z, float w) {
    if (Record(ListOpKind::Vertex, 0, 0, x, y, z, w)) return;
    if (!L.inBegin) return;
    if (L.count == kMaxVertices) DrawPartial();
    if (L.c->a.unitsTextured)
        std::memcpy(L.unitCoords[L.count].st, L.c->a.unitTexCoords[1], sizeof(UnitCoords));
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
