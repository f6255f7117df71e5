/*
 * Holds the GL functions newer than 1.1 as replaceable function pointers and fills them in from
 * the driver. A pointer gets its address on one of two paths, the first call through it or an
 * early request by one of the Resolve functions, and both go through LookUp. The slot tables pair
 * pointers with their resolvers, which lets the early path see what is already done and lets
 * ResetEntryPoints undo it. The lookup override and the pointers are shared by all callers. The
 * extension and version queries read the current context's strings, so a context must be current
 * first.
 */
#include "gl/gl_entry_points.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace gl {

namespace {

// Null selects the platform's lookup.
ProcLookup procLookup = nullptr;

void* LookUp(const char* name) {
    return procLookup ? procLookup(name) : platform::GetGLProcAddress(name);
}

using Address = void*;  // one word, so that a failed lookup can answer Address(0)

// Ties a pointer variable to the resolver it starts at. The entry counts as unresolved for as long
// as the variable still equals that resolver.
struct EntrySlot {
    void** variable;
    void* resolver;
};

}  // namespace

// Each entry point starts at its resolver; a successful lookup replaces it for good, a failed
// one answers 0 and leaves the resolver in place so the next call asks again.
#define LF_GL_ENTRY(Type, name, Ret, Params, Args) \
    static Ret APIENTRY Resolve_##name Params {    \
        void* address = LookUp(#name);             \
        if (!address) return Ret(0);               \
        name = reinterpret_cast<Type>(address);    \
        return name Args;                          \
    }                                              \
    Type name = Resolve_##name;

// S ends the variable names and T the type names. Empty arguments give the core flavour, EXT the
// other.
#define LF_GL_FRAMEBUFFER_ENTRIES(S, T)                                                    \
    LF_GL_ENTRY(PFNGLGENFRAMEBUFFERS##T##PROC, glGenFramebuffers##S, void,                 \
                (GLsizei n, GLuint * names), (n, names))                                   \
    LF_GL_ENTRY(PFNGLDELETEFRAMEBUFFERS##T##PROC, glDeleteFramebuffers##S, void,           \
                (GLsizei n, const GLuint* names), (n, names))                              \
    LF_GL_ENTRY(PFNGLBINDFRAMEBUFFER##T##PROC, glBindFramebuffer##S, void,                 \
                (GLenum target, GLuint name), (target, name))                              \
    LF_GL_ENTRY(PFNGLCHECKFRAMEBUFFERSTATUS##T##PROC, glCheckFramebufferStatus##S, GLenum, \
                (GLenum target), (target))                                                 \
    LF_GL_ENTRY(PFNGLFRAMEBUFFERRENDERBUFFER##T##PROC, glFramebufferRenderbuffer##S, void, \
                (GLenum target, GLenum attachment, GLenum bufferTarget, GLuint buffer),    \
                (target, attachment, bufferTarget, buffer))                                \
    LF_GL_ENTRY(PFNGLGENRENDERBUFFERS##T##PROC, glGenRenderbuffers##S, void,               \
                (GLsizei n, GLuint * names), (n, names))                                   \
    LF_GL_ENTRY(PFNGLDELETERENDERBUFFERS##T##PROC, glDeleteRenderbuffers##S, void,         \
                (GLsizei n, const GLuint* names), (n, names))                              \
    LF_GL_ENTRY(PFNGLBINDRENDERBUFFER##T##PROC, glBindRenderbuffer##S, void,               \
                (GLenum target, GLuint name), (target, name))                              \
    LF_GL_ENTRY(PFNGLRENDERBUFFERSTORAGE##T##PROC, glRenderbufferStorage##S, void,         \
                (GLenum target, GLenum format, GLsizei width, GLsizei height),             \
                (target, format, width, height))

LF_GL_FRAMEBUFFER_ENTRIES(, )
LF_GL_FRAMEBUFFER_ENTRIES(EXT, EXT)

LF_GL_ENTRY(PFNGLACTIVETEXTUREPROC, glActiveTexture, void, (GLenum unit), (unit))
LF_GL_ENTRY(MultiTexCoord2fvProc, glMultiTexCoord2fv, void, (GLenum unit, const GLfloat* st),
            (unit, st))
LF_GL_ENTRY(PFNGLBLENDEQUATIONPROC, glBlendEquation, void, (GLenum mode), (mode))
LF_GL_ENTRY(PFNGLGENBUFFERSPROC, glGenBuffers, void, (GLsizei n, GLuint* names), (n, names))
LF_GL_ENTRY(PFNGLDELETEBUFFERSPROC, glDeleteBuffers, void, (GLsizei n, const GLuint* names),
            (n, names))
LF_GL_ENTRY(PFNGLBINDBUFFERPROC, glBindBuffer, void, (GLenum target, GLuint name), (target, name))
LF_GL_ENTRY(PFNGLBUFFERDATAPROC, glBufferData, void,
            (GLenum target, GLsizeiptr size, const void* data, GLenum usage),
            (target, size, data, usage))
LF_GL_ENTRY(PFNGLMAPBUFFERPROC, glMapBuffer, Address, (GLenum target, GLenum access),
            (target, access))
LF_GL_ENTRY(PFNGLUNMAPBUFFERPROC, glUnmapBuffer, GLboolean, (GLenum target), (target))

#define LF_GL_SLOT(name) \
    { reinterpret_cast<void**>(&name), reinterpret_cast<void*>(Resolve_##name) }
#define LF_GL_FRAMEBUFFER_SLOTS(S)                                                   \
    LF_GL_SLOT(glGenFramebuffers##S), LF_GL_SLOT(glDeleteFramebuffers##S),           \
        LF_GL_SLOT(glBindFramebuffer##S), LF_GL_SLOT(glCheckFramebufferStatus##S),   \
        LF_GL_SLOT(glFramebufferRenderbuffer##S), LF_GL_SLOT(glGenRenderbuffers##S), \
        LF_GL_SLOT(glDeleteRenderbuffers##S), LF_GL_SLOT(glBindRenderbuffer##S),     \
        LF_GL_SLOT(glRenderbufferStorage##S)

static const EntrySlot kEntrySlots[] = {LF_GL_FRAMEBUFFER_SLOTS(), LF_GL_FRAMEBUFFER_SLOTS(EXT)};
// ResolveMultitexture relies on the first two positions, so new entries belong after them.
static const EntrySlot kBufferSlots[] = {
    LF_GL_SLOT(glActiveTexture), LF_GL_SLOT(glMultiTexCoord2fv), LF_GL_SLOT(glGenBuffers),
    LF_GL_SLOT(glDeleteBuffers), LF_GL_SLOT(glBindBuffer),       LF_GL_SLOT(glBufferData),
    LF_GL_SLOT(glMapBuffer),     LF_GL_SLOT(glUnmapBuffer)};
// Kept apart from the table because this one pointer may be filled under either of two driver
// names.
static const EntrySlot kBlendEquationSlot = LF_GL_SLOT(glBlendEquation);

// Resolves one entry now unless it already is; false when the driver lacks it.
static bool ResolveNow(const EntrySlot& slot, const char* name) {
    if (*slot.variable != slot.resolver) return true;
    void* address = LookUp(name);
    // The variable keeps its resolver, so a later call through it still answers 0 instead of
    // jumping through null.
    if (!address) return false;
    *slot.variable = address;
    return true;
}

// Must follow the order of LF_GL_FRAMEBUFFER_SLOTS. The assertion below checks the count but not
// the order, and a swapped pair would store one function's address in another's pointer.
static const char* const kFramebufferNames[] = {
    "glGenFramebuffers",        "glDeleteFramebuffers",      "glBindFramebuffer",
    "glCheckFramebufferStatus", "glFramebufferRenderbuffer", "glGenRenderbuffers",
    "glDeleteRenderbuffers",    "glBindRenderbuffer",        "glRenderbufferStorage"};
constexpr int kFramebufferEntryCount = 9;
static_assert(sizeof(kEntrySlots) / sizeof(kEntrySlots[0]) == 2 * kFramebufferEntryCount,
              "both flavours list the same entries");

// The core slots come first and the EXT ones nine places later: with extNames set, i = 2 asks for
// glBindFramebufferEXT and fills slot 11.
bool ResolveFramebufferObjects(bool extNames) {
    bool all = true;
    for (int i = 0; i < kFramebufferEntryCount; ++i) {
        char name[64];
        std::snprintf(name, sizeof(name), "%s%s", kFramebufferNames[i], extNames ? "EXT" : "");
        // ResolveNow stands left of the && so that it still runs after an earlier failure, and the
        // remaining entries get resolved too.
        all = ResolveNow(kEntrySlots[i + (extNames ? kFramebufferEntryCount : 0)], name) && all;
    }
    return all;
}

bool ResolveMultitexture() {
    // Kept in a local so that the second entry is looked up even when the first is missing.
    const bool unit = ResolveNow(kBufferSlots[0], "glActiveTexture");
    return ResolveNow(kBufferSlots[1], "glMultiTexCoord2fv") && unit;
}

// Either name fills the same pointer. A driver that offers just the EXT name needs this call
// before glBlendEquation is used, since the lazy resolver asks for the core name alone.
bool ResolveBlendEquation() {
    return ResolveNow(kBlendEquationSlot, "glBlendEquation") ||
           ResolveNow(kBlendEquationSlot, "glBlendEquationEXT");
}

// Pointers that already hold an address keep it; call ResetEntryPoints as well to have them asked
// for through the new lookup.
void SetProcLookup(ProcLookup lookup) {
    procLookup = lookup;
}

// Leaves the lookup override in place, so the next calls resolve through whichever lookup is set
// then.
void ResetEntryPoints() {
    for (const EntrySlot& slot : kEntrySlots) *slot.variable = slot.resolver;
    for (const EntrySlot& slot : kBufferSlots) *slot.variable = slot.resolver;
    *kBlendEquationSlot.variable = kBlendEquationSlot.resolver;
}

bool HasExtension(const char* name) {
    const char* list = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    // An empty name has to be refused here, because strstr finds it at every position.
    if (!list || !name || !*name) return false;
    const size_t length = std::strlen(name);
    // A hit inside a longer name is passed over and the search goes on one character later:
    // GL_EXT_texture is found in GL_EXT_texture3D, but the character after it is 3, not a space or
    // the end.
    for (const char* at = std::strstr(list, name); at; at = std::strstr(at + 1, name)) {
        const bool startsWord = at == list || at[-1] == ' ';
        const bool endsWord = at[length] == ' ' || at[length] == '\0';
        if (startsWord && endsWord) return true;
    }
    return false;
}

// atoi stops at the first character that is no digit, so "2.1" gives 2. A string that begins with
// letters, such as "OpenGL ES 3.0", gives 0.
int ContextMajorVersion() {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    return version ? std::atoi(version) : 0;
}

}  // namespace gl
