// The layer over the real GL: its entry points resolved, its buffers and shaders built, its
// virtual contexts, its counts.
#include <algorithm>
#include <cstring>
#include <vector>

#include "fixed_function/fixed_function_internal.h"

namespace ffgl {
namespace detail {
namespace {

// Tries each name even after one has failed, because &= doesn't short-circuit, and leaves the
// pointers found in driver. One missing entry point makes the result false and so fails Init. The
// query functions are left out because they are optional; CountFragments looks them up itself.
bool ResolveAll(ProcLookup lookup) {
    bool ok = true;
// The name serves both as the GL string and as the driver member, so a new entry needs a member
// spelled exactly like the GL function without its prefix.
#define LF_RESOLVE(name) ok &= Resolve(lookup, "gl" #name, &driver.name)
    LF_RESOLVE(Enable), LF_RESOLVE(Disable), LF_RESOLVE(BlendFunc), LF_RESOLVE(DepthFunc);
    LF_RESOLVE(DepthMask), LF_RESOLVE(CullFace), LF_RESOLVE(FrontFace), LF_RESOLVE(ColorMask);
    LF_RESOLVE(PolygonOffset), LF_RESOLVE(Viewport), LF_RESOLVE(Scissor), LF_RESOLVE(ClearColor);
    LF_RESOLVE(ClearDepthf), LF_RESOLVE(Clear), LF_RESOLVE(PixelStorei), LF_RESOLVE(Flush);
    LF_RESOLVE(Finish), LF_RESOLVE(GetError), LF_RESOLVE(GetString), LF_RESOLVE(GetIntegerv);
    LF_RESOLVE(ReadPixels), LF_RESOLVE(GenTextures), LF_RESOLVE(DeleteTextures);
    LF_RESOLVE(BindTexture), LF_RESOLVE(TexParameteri), LF_RESOLVE(TexImage2D);
    LF_RESOLVE(TexSubImage2D), LF_RESOLVE(CopyTexSubImage2D), LF_RESOLVE(GenerateMipmap);
    LF_RESOLVE(GenFramebuffers), LF_RESOLVE(DeleteFramebuffers), LF_RESOLVE(BindFramebuffer);
    LF_RESOLVE(CheckFramebufferStatus), LF_RESOLVE(FramebufferRenderbuffer);
    LF_RESOLVE(GenRenderbuffers), LF_RESOLVE(DeleteRenderbuffers), LF_RESOLVE(BindRenderbuffer);
    LF_RESOLVE(RenderbufferStorage), LF_RESOLVE(CreateShader), LF_RESOLVE(ShaderSource);
    LF_RESOLVE(CompileShader), LF_RESOLVE(GetShaderiv), LF_RESOLVE(CreateProgram);
    LF_RESOLVE(AttachShader), LF_RESOLVE(BindAttribLocation), LF_RESOLVE(LinkProgram);
    LF_RESOLVE(GetProgramiv), LF_RESOLVE(UseProgram), LF_RESOLVE(GetUniformLocation);
    LF_RESOLVE(Uniform1i), LF_RESOLVE(Uniform4fv), LF_RESOLVE(UniformMatrix4fv);
    LF_RESOLVE(DeleteProgram), LF_RESOLVE(DeleteShader), LF_RESOLVE(GenBuffers);
    LF_RESOLVE(DeleteBuffers), LF_RESOLVE(BindBuffer), LF_RESOLVE(BufferData);
    LF_RESOLVE(VertexAttribPointer), LF_RESOLVE(EnableVertexAttribArray), LF_RESOLVE(DrawArrays);
    LF_RESOLVE(DisableVertexAttribArray);
    LF_RESOLVE(DrawElements), LF_RESOLVE(ActiveTexture), LF_RESOLVE(BlendEquation);
#undef LF_RESOLVE
    return ok;
}

// Overwrites the whole slot, then starts viewport and scissor from the same rectangle. The
// viewport argument must hold four values and must not point into the slot being reset, since the
// slot is cleared before it is read.
void ResetContext(Context* context, const GLint* viewport) {
    *context = Context{};
    context->used = true;
    std::memcpy(context->a.viewport, viewport, sizeof context->a.viewport);
    std::memcpy(context->a.scissor, viewport, sizeof context->a.scissor);
    Identity(Top(context->modelview));
    Identity(Top(context->projection));
    Identity(Top(context->texture));
}

// The vertex buffer's position and colour arrays on; where each attribute points, and whether
// the texture coordinate's array is on, the next upload says (PackedLayout).
void BindVertexLayout() {
    for (GLuint attribute = 0; attribute < 2; ++attribute)
        Real().EnableVertexAttribArray(attribute);
    L.layoutKnown = false;
    // Other drawing between Suspend and Resume may have left another texture unit selected.
    Real().ActiveTexture(GL_TEXTURE0);
}

}  // namespace

RealGl driver;
Layer L;

}  // namespace detail

using namespace detail;

// --- the real GL underneath

bool Init(ProcLookup lookup) {
    // A failure here returns before the layer's own state is touched.
    if (!lookup || !ResolveAll(lookup)) return false;
    L.lookup = lookup;
    L.fragmentQuery = 0;
    L.vertices.assign(kMaxVertices, Vertex{});
    L.unitCoords.assign(kMaxVertices, UnitCoords{});
    L.count = 0;
    L.batch.assign(kBatchVertices, Vertex{});
    // The batch is emptied before the first Real() below, since Real() draws whatever is waiting.
    L.batchCount = 0;
    L.batchIndices.assign(kBatchIndices, 0);
    L.batchIndexCount = 0;
    L.batchHasStrip = false;
    L.packed.assign(static_cast<size_t>(kMaxVertices) * PackedLayout{}.Floats(), 0.0f);
    L.lists.assign(1, {});
    L.textureRecords.clear();
    // No buffers have been created yet, so the shaders are all there is to undo, and ready is not
    // set on this path.
    if (!BuildShaders()) {
        DeleteShaders();
        return false;
    }
    Real().GenBuffers(1, &L.vertexBuffer);
    Real().GenBuffers(1, &L.quadIndexBuffer);
    Real().GenBuffers(1, &L.unitBuffer);
    Real().GenBuffers(1, &L.batchIndexBuffer);
    Real().BindBuffer(GL_ARRAY_BUFFER, L.vertexBuffer);
    Real().BindBuffer(GL_ELEMENT_ARRAY_BUFFER, L.quadIndexBuffer);
    // One index buffer serves both primitives: separate quads fill the first kQuadIndices entries
    // and strips follow, so a strip draw has to start at that offset.
    std::vector<uint16_t> indices(kQuadIndices + kStripIndices);
    for (int q = 0; q < kMaxVertices / 4; ++q) {
        // Quad 1 has b = 4 and becomes triangles 4, 5, 6 and 4, 6, 7. Indices are 16-bit, so
        // kMaxVertices can't exceed 65536 without wrapping.
        const uint16_t b = static_cast<uint16_t>(4 * q);
        const uint16_t quad[6] = {b, uint16_t(b + 1), uint16_t(b + 2),
                                  b, uint16_t(b + 2), uint16_t(b + 3)};
        std::copy(quad, quad + 6, indices.begin() + 6 * q);
    }
    // Quad q of a strip is vertices 2q, 2q + 1, 2q + 3, 2q + 2 in order round it, split as GL
    // splits a quad, from its first vertex: a triangle strip would take the other diagonal, and
    // where the quad's colours or texture coordinates do not vary linearly the picture changes.
    for (int q = 0; q < kStripQuads; ++q) {
        // Quad 1 has b = 2 and gives 2, 3, 5 and 2, 5, 4. Neighbouring quads share two vertices,
        // hence the step of 2 where separate quads step by 4.
        const uint16_t b = static_cast<uint16_t>(2 * q);
        const uint16_t quad[6] = {b, uint16_t(b + 1), uint16_t(b + 3),
                                  b, uint16_t(b + 3), uint16_t(b + 2)};
        std::copy(quad, quad + 6, indices.begin() + kQuadIndices + 6 * q);
    }
    // Two bytes per index. GL copies the data during the call, so the local vector may go
    // afterwards.
    Real().BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<ptrdiff_t>(indices.size() * 2),
                      indices.data(), GL_STATIC_DRAW);
    BindVertexLayout();
    GLint viewport[4] = {0, 0, 0, 0};
    Real().GetIntegerv(GL_VIEWPORT, viewport);
    // Frees the slots left from an earlier Init before context 0 claims its own.
    for (Context& context : L.contexts) context.used = false;
    ResetContext(&L.contexts[0], viewport);
    L.c = &L.contexts[0];
    L.applied = Applied{};
    L.applied.valid = true;
    const GLubyte* renderer = Real().GetString(GL_RENDERER);
    L.renderer = renderer ? reinterpret_cast<const char*>(renderer) : "";
    // Set last, because Shutdown and DrawPending do nothing until it is true.
    L.ready = true;
    return true;
}

// Does nothing before a successful Init or on a second call. The real context must still be
// current for the deletes to reach it.
void Shutdown() {
    if (!L.ready) return;
    Real().DeleteBuffers(1, &L.vertexBuffer);
    Real().DeleteBuffers(1, &L.quadIndexBuffer);
    Real().DeleteBuffers(1, &L.unitBuffer);
    Real().DeleteBuffers(1, &L.batchIndexBuffer);
    DeleteShaders();
    L.ready = false;
}

// The first Real() draws any waiting primitives while the layer's program and buffers are still
// bound; unbinding comes after.
void Suspend() {
    Real().UseProgram(0);
    Real().BindBuffer(GL_ARRAY_BUFFER, 0);
    Real().BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    // Three arrays, not the two BindVertexLayout enables: an upload may have switched on the
    // texture coordinate's as well.
    for (GLuint attribute = 0; attribute < 3; ++attribute)
        Real().DisableVertexAttribArray(attribute);
}

void Resume() {
    // Suspend left program 0 in use, so what the layer remembers about the current program no
    // longer holds.
    ForgetPrograms();
    Real().BindBuffer(GL_ARRAY_BUFFER, L.vertexBuffer);
    Real().BindBuffer(GL_ELEMENT_ARRAY_BUFFER, L.quadIndexBuffer);
    BindVertexLayout();
    L.applied = Applied{};
    L.applied.valid = true;
    // What was last sent is unknown, and a capability is sent only when it changes: every one
    // starts off here, as the record says, whatever the other drawing left on.
    for (const Capability& capability : kCapabilities)
        if (capability.real) Real().Disable(capability.cap);
}

// The search starts at 1 because slot 0 is the window's. The new context takes the window's
// viewport as it stands now and is not made current.
int CreateVirtualContext() {
    for (int i = 1; i < kMaxContexts; ++i) {
        if (L.contexts[i].used) continue;
        ResetContext(&L.contexts[i], L.contexts[0].a.viewport);
        return i;
    }
    return -1;
}

// An index out of range or unused is ignored, so passing on the -1 of a failed
// CreateVirtualContext keeps the current context. Only the pointer moves here; no real GL call is
// made.
void MakeVirtualCurrent(int context) {
    if (context < 0 || context >= kMaxContexts || !L.contexts[context].used) return;
    L.c = &L.contexts[context];
}

// Calling Real() is the whole job: the accessor itself draws the waiting batch before handing out
// the driver.
void DrawPending() {
    if (L.ready) Real();
}

// Refers to the live counters, which later draws and ResetCounts change; copy them to compare two
// moments.
const Counts& CurrentCounts() {
    return L.counts;
}
void ResetCounts() {
    L.counts = Counts{};
}

// Needs the lookup that Init stored. Once a query exists, further calls return true at once; after
// a failure the next call tries again.
bool CountFragments() {
    if (L.fragmentQuery) return true;
    const bool found = Resolve(L.lookup, "glGenQueries", &driver.GenQueries) &&
                       Resolve(L.lookup, "glBeginQuery", &driver.BeginQuery) &&
                       Resolve(L.lookup, "glEndQuery", &driver.EndQuery) &&
                       Resolve(L.lookup, "glGetQueryObjectuiv", &driver.GetQueryObjectuiv);
    if (!found) return false;
    Real().GenQueries(1, &L.fragmentQuery);
    return L.fragmentQuery != 0;
}

// The index is the distance of L.c from the start of the array, so it means something only after
// Init has set L.c.
int CurrentVirtualContext() {
    return static_cast<int>(L.c - L.contexts);
}

// Matches the whole name, case included, and name must not be null. Only the functions in the
// table are found: "glEnable" gives null although the layer implements it.
void* ProcAddress(const char* name) {
    struct Entry {
        const char* name;
        void* function;
    };
// Expands to two table entries for one function, so "glBlendEquation" and "glBlendEquationEXT"
// return the same pointer.
#define LF_ENTRY(n)                                \
    {"gl" #n, reinterpret_cast<void*>(&n)}, {      \
        "gl" #n "EXT", reinterpret_cast<void*>(&n) \
    }
    static const Entry kEntries[] = {
        LF_ENTRY(GenFramebuffers),         LF_ENTRY(DeleteFramebuffers),
        LF_ENTRY(BindFramebuffer),         LF_ENTRY(CheckFramebufferStatus),
        LF_ENTRY(FramebufferRenderbuffer), LF_ENTRY(GenRenderbuffers),
        LF_ENTRY(DeleteRenderbuffers),     LF_ENTRY(BindRenderbuffer),
        LF_ENTRY(RenderbufferStorage),     LF_ENTRY(BlendEquation),
        LF_ENTRY(ActiveTexture),           LF_ENTRY(MultiTexCoord2f),
        LF_ENTRY(MultiTexCoord2fv),
    };
#undef LF_ENTRY
    for (const Entry& e : kEntries)
        if (std::strcmp(e.name, name) == 0) return e.function;
    return nullptr;
}
}  // namespace ffgl
