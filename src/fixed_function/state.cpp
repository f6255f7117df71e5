// The server and client state of the virtual context, and its sync to the real GL: a draw or
// a clear sends only what changed since the real GL was last given it.
#include <algorithm>
#include <cstring>

#include "fixed_function/fixed_function_internal.h"

namespace ffgl {
namespace detail {

// Keeps the first error only: later ones are dropped until GetError reads the flag and resets it,
// which is how GL reports errors.
void SetError(GLenum error) {
    if (L.c->error == GL_NO_ERROR) L.c->error = error;
}

// --- state sync

void SyncFramebuffer() {
    // L.applied mirrors what the real GL was last given, so equal names mean no call. Code that
    // binds through Real() directly must update the mirror too, or this test will skip a bind that
    // is needed.
    if (L.applied.framebuffer != L.c->framebuffer) {
        Real().BindFramebuffer(GL_FRAMEBUFFER, L.c->framebuffer);
        L.applied.framebuffer = L.c->framebuffer;
        ++L.counts.framebufferBinds;
    }
}

void SyncTexture() {
    // SyncState does not call this; whatever works on the bound texture calls it first, as the
    // uploads and TexParameteri do.
    if (L.applied.texture != L.c->a.texture) {
        Real().BindTexture(GL_TEXTURE_2D, L.c->a.texture);
        L.applied.texture = L.c->a.texture;
        ++L.counts.textureBinds;
    }
}

void SyncUnpack() {
    // Only the unpack half of the client state goes to the real GL, and only ahead of an upload.
    // The pack half is applied by ReadPixels itself.
    const ClientState& s = L.c->client;
    Applied& p = L.applied;
    // The assignment inside the argument updates the mirror and passes the new value in one step;
    // dropping it would send the call again on every upload.
    if (p.unpackAlignment != s.unpackAlignment)
        Real().PixelStorei(GL_UNPACK_ALIGNMENT, p.unpackAlignment = s.unpackAlignment);
    if (p.unpackRowLength != s.unpackRowLength)
        Real().PixelStorei(GL_UNPACK_ROW_LENGTH, p.unpackRowLength = s.unpackRowLength);
    if (p.unpackSkipRows != s.unpackSkipRows)
        Real().PixelStorei(GL_UNPACK_SKIP_ROWS, p.unpackSkipRows = s.unpackSkipRows);
    if (p.unpackSkipPixels != s.unpackSkipPixels)
        Real().PixelStorei(GL_UNPACK_SKIP_PIXELS, p.unpackSkipPixels = s.unpackSkipPixels);
}

// Everything a clear or a draw depends on.
void SyncState() {
    const Attributes& a = L.c->a;
    Applied& p = L.applied;
    SyncFramebuffer();
    // Capabilities not marked real exist only in this layer. They keep their bit in a.enabled,
    // where IsEnabled finds it, but are masked out here so the real GL is never asked to enable
    // them.
    uint32_t realMask = 0;
    for (int i = 0; i < kCapabilityCount; ++i)
        if (kCapabilities[i].real) realMask |= 1u << i;
    const uint32_t wanted = a.enabled & realMask;
    // XOR leaves the bits that differ. With wanted 0101 and applied 0110, changed is 0011: bit 0
    // gets Enable, bit 1 gets Disable, and bit 2 is left alone.
    const uint32_t changed = (wanted ^ p.realEnabled) & realMask;
    if (changed) {
        for (int i = 0; i < kCapabilityCount; ++i) {
            if (!(changed & (1u << i))) continue;
            ++L.counts.stateCalls;
            if (wanted & (1u << i))
                Real().Enable(kCapabilities[i].cap);
            else
                Real().Disable(kCapabilities[i].cap);
        }
        // One assignment covers the whole loop, since every differing bit has just been sent and
        // wanted holds real capabilities only.
        p.realEnabled = wanted;
    }
    // Both factors travel in one GL call, so a change in either sends the pair.
    if (p.blendSource != a.blendSource || p.blendDestination != a.blendDestination) {
        ++L.counts.stateCalls;
        Real().BlendFunc(a.blendSource, a.blendDestination);
        p.blendSource = a.blendSource, p.blendDestination = a.blendDestination;
    }
    if (p.depthFunc != a.depthFunc) {
        Real().DepthFunc(p.depthFunc = a.depthFunc);
        ++L.counts.stateCalls;
    }
    if (p.depthMask != a.depthMask) {
        Real().DepthMask(p.depthMask = a.depthMask);
        ++L.counts.stateCalls;
    }
    if (p.cullMode != a.cullMode) {
        Real().CullFace(p.cullMode = a.cullMode);
        ++L.counts.stateCalls;
    }
    if (p.frontFace != a.frontFace) {
        Real().FrontFace(p.frontFace = a.frontFace);
        ++L.counts.stateCalls;
    }
    // The four flags are compared and sent as a group because ColorMask sets them together; the
    // mirror is copied afterwards so that the next comparison starts from what was sent.
    if (std::memcmp(p.colourMask, a.colourMask, sizeof p.colourMask) != 0) {
        ++L.counts.stateCalls;
        Real().ColorMask(a.colourMask[0], a.colourMask[1], a.colourMask[2], a.colourMask[3]);
        std::memcpy(p.colourMask, a.colourMask, sizeof p.colourMask);
    }
    if (p.offsetFactor != a.offsetFactor || p.offsetUnits != a.offsetUnits) {
        ++L.counts.stateCalls;
        Real().PolygonOffset(a.offsetFactor, a.offsetUnits);
        p.offsetFactor = a.offsetFactor, p.offsetUnits = a.offsetUnits;
    }
    if (std::memcmp(p.viewport, a.viewport, sizeof p.viewport) != 0) {
        ++L.counts.stateCalls;
        Real().Viewport(a.viewport[0], a.viewport[1], a.viewport[2], a.viewport[3]);
        std::memcpy(p.viewport, a.viewport, sizeof p.viewport);
    }
    if (std::memcmp(p.scissor, a.scissor, sizeof p.scissor) != 0) {
        ++L.counts.stateCalls;
        Real().Scissor(a.scissor[0], a.scissor[1], a.scissor[2], a.scissor[3]);
        std::memcpy(p.scissor, a.scissor, sizeof p.scissor);
    }
}

}  // namespace detail

using namespace detail;

// --- state

void Enable(GLenum cap) {
    // When Record returns true the call ends here: the live state is untouched and the capability
    // is not checked, so a bad value raises no error at this point.
    if (Record(ListOpKind::Enable, cap)) return;
    const int bit = CapabilityBit(cap);
    // A negative bit means the capability is not in the table. Returning before the shift matters,
    // as shifting by a negative count is undefined.
    if (bit < 0) return SetError(GL_INVALID_ENUM);
    L.c->a.enabled |= 1u << bit;
}

void Disable(GLenum cap) {
    if (Record(ListOpKind::Disable, cap)) return;
    const int bit = CapabilityBit(cap);
    if (bit < 0) return SetError(GL_INVALID_ENUM);
    // Clears this one bit and leaves the others; the real Disable waits for the next SyncState.
    L.c->a.enabled &= ~(1u << bit);
}

GLboolean IsEnabled(GLenum cap) {
    const int bit = CapabilityBit(cap);
    // Answers from the virtual state, so it is right even before a sync and needs no round trip to
    // the real GL. An unknown capability reads as GL_FALSE and raises no error.
    return bit >= 0 && (L.c->a.enabled & (1u << bit)) ? GL_TRUE : GL_FALSE;
}

void BlendFunc(GLenum source, GLenum destination) {
    if (Record(ListOpKind::BlendFunc, source, destination)) return;
    // Factors are stored unchecked, as are the modes in the setters below. A bad value reaches the
    // real GL at the next sync, and its error then comes back through GetError.
    L.c->a.blendSource = source, L.c->a.blendDestination = destination;
}
void DepthFunc(GLenum func) {
    L.c->a.depthFunc = func;
}
void DepthMask(GLboolean flag) {
    L.c->a.depthMask = flag;
}
void CullFace(GLenum mode) {
    L.c->a.cullMode = mode;
}
void FrontFace(GLenum mode) {
    L.c->a.frontFace = mode;
}
void ColorMask(GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha) {
    GLboolean* m = L.c->a.colourMask;
    m[0] = red, m[1] = green, m[2] = blue, m[3] = alpha;
}
void PolygonOffset(GLfloat factor, GLfloat units) {
    L.c->a.offsetFactor = factor, L.c->a.offsetUnits = units;
}
void Viewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    GLint* v = L.c->a.viewport;
    v[0] = x, v[1] = y, v[2] = width, v[3] = height;
}
void Scissor(GLint x, GLint y, GLsizei width, GLsizei height) {
    GLint* s = L.c->a.scissor;
    s[0] = x, s[1] = y, s[2] = width, s[3] = height;
}
void ClearColor(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
    float* c = L.c->a.clearColour;
    // Clamped on the way in, so GetFloatv reports the clamped colour: a red of 1.5 is stored and
    // read back as 1.
    c[0] = std::clamp(red, 0.0f, 1.0f), c[1] = std::clamp(green, 0.0f, 1.0f);
    c[2] = std::clamp(blue, 0.0f, 1.0f), c[3] = std::clamp(alpha, 0.0f, 1.0f);
}
void ClearDepth(GLdouble depth) {
    // Clamped as a double and then narrowed, because ClearDepthf takes a float and the mirror is
    // compared as one.
    L.c->a.clearDepth = static_cast<float>(std::clamp(depth, 0.0, 1.0));
}

void Clear(GLbitfield mask) {
    // A clear obeys the bound framebuffer, the scissor, and the colour and depth masks, so these
    // must reach the real GL first.
    SyncState();
    Applied& p = L.applied;
    const Attributes& a = L.c->a;
    // The clear values are sent here and not in SyncState, since draws do not use them.
    if (std::memcmp(p.clearColour, a.clearColour, sizeof p.clearColour) != 0) {
        Real().ClearColor(a.clearColour[0], a.clearColour[1], a.clearColour[2], a.clearColour[3]);
        std::memcpy(p.clearColour, a.clearColour, sizeof p.clearColour);
    }
    if (p.clearDepth != a.clearDepth) Real().ClearDepthf(p.clearDepth = a.clearDepth);
    ++L.counts.clears;
    // Other bits, such as GL_ACCUM_BUFFER_BIT, are dropped: WebGL would reject the whole clear
    // with GL_INVALID_VALUE.
    Real().Clear(mask & (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT));
}

void ShadeModel(GLenum mode) {
    // Stored only; SyncState has no real call for it.
    L.c->a.shadeModel = mode;
}
void Hint(GLenum, GLenum) {}

void Fogf(GLenum name, GLfloat value) {
    Attributes& a = L.c->a;
    switch (name) {
        case GL_FOG_MODE:
            // The mode arrives as a float. GL enums are small enough to survive that exactly:
            // GL_LINEAR comes in as 9729.0 and casts back to 9729.
            a.fogMode = static_cast<GLenum>(value);
            break;
        case GL_FOG_DENSITY:
            a.fogDensity = value;
            break;
        case GL_FOG_START:
            a.fogStart = value;
            break;
        case GL_FOG_END:
            a.fogEnd = value;
            break;
        default:
            SetError(GL_INVALID_ENUM);
    }
}
void Fogi(GLenum name, GLint value) {
    // The mode is stored straight from the integer; the other names share Fogf's switch and its
    // error for unknown names.
    if (name == GL_FOG_MODE)
        L.c->a.fogMode = static_cast<GLenum>(value);
    else
        Fogf(name, static_cast<float>(value));
}
void Fogfv(GLenum name, const GLfloat* values) {
    // Only the colour reads four values. Any other name reads just the first, so a pointer to a
    // single float is enough for it.
    if (name == GL_FOG_COLOR) {
        for (int i = 0; i < 4; ++i) L.c->a.fogColour[i] = std::clamp(values[i], 0.0f, 1.0f);
    } else {
        Fogf(name, values[0]);
    }
}

// The attribute and client-attribute stacks: a full stack or an empty one is GL's error, and the
// state stays as it is.
template <typename State>
void PushState(State (&stack)[kAttribDepth], int* depth, const State& state) {
    // depth counts the entries in use and is also the index of the next free slot, so it runs from
    // 0 to kAttribDepth.
    if (*depth == kAttribDepth) return SetError(GL_STACK_OVERFLOW);
    stack[(*depth)++] = state;
}
template <typename State>
void PopState(const State (&stack)[kAttribDepth], int* depth, State* state) {
    if (*depth == 0) return SetError(GL_STACK_UNDERFLOW);
    *state = stack[--*depth];
}

void PushAttrib(GLbitfield) {
    // The mask is not consulted: the whole Attributes value is saved, and the matching pop brings
    // back every field.
    PushState(L.c->attribStack, &L.c->attribDepth, L.c->a);
}
void PopAttrib() {
    // Popping changes the virtual state alone. The next sync compares it with L.applied and sends
    // just the differences, so a push and pop with no net change costs no state calls.
    PopState(L.c->attribStack, &L.c->attribDepth, &L.c->a);
}
void PushClientAttrib(GLbitfield) {
    PushState(L.c->clientStack, &L.c->clientDepth, L.c->client);
}
void PopClientAttrib() {
    PopState(L.c->clientStack, &L.c->clientDepth, &L.c->client);
}

void PixelStorei(GLenum name, GLint value) {
    // Nothing is sent from here. Unpack values wait for SyncUnpack, pack values are read by
    // ReadPixels, and names not listed are ignored without an error.
    ClientState& s = L.c->client;
    switch (name) {
        case GL_PACK_ALIGNMENT:
            s.packAlignment = value;
            break;
        case GL_PACK_ROW_LENGTH:
            s.packRowLength = value;
            break;
        case GL_PACK_SKIP_ROWS:
            s.packSkipRows = value;
            break;
        case GL_PACK_SKIP_PIXELS:
            s.packSkipPixels = value;
            break;
        case GL_UNPACK_ALIGNMENT:
            s.unpackAlignment = value;
            break;
        case GL_UNPACK_ROW_LENGTH:
            s.unpackRowLength = value;
            break;
        case GL_UNPACK_SKIP_ROWS:
            s.unpackSkipRows = value;
            break;
        case GL_UNPACK_SKIP_PIXELS:
            s.unpackSkipPixels = value;
            break;
        default:
            break;
    }
}

void PixelTransferf(GLenum name, GLfloat value) {
    // Pixel transfer is not carried out, so only settings that would change nothing are accepted:
    // a scale of 1 or a bias of 0. GL_RED_SCALE with 0.5 raises GL_INVALID_OPERATION, as does any
    // other name.
    const bool identity = ((name == GL_RED_SCALE || name == GL_GREEN_SCALE ||
                            name == GL_BLUE_SCALE || name == GL_ALPHA_SCALE) &&
                           value == 1.0f) ||
                          ((name == GL_RED_BIAS || name == GL_GREEN_BIAS || name == GL_BLUE_BIAS ||
                            name == GL_ALPHA_BIAS) &&
                           value == 0.0f);
    if (!identity) SetError(GL_INVALID_OPERATION);
}
void PixelTransferi(GLenum name, GLint value) {
    // Turning colour mapping off is the one extra setting accepted. GL_TRUE falls through to
    // PixelTransferf, which matches no such name and raises the error.
    if (name == GL_MAP_COLOR && value == GL_FALSE) return;
    PixelTransferf(name, static_cast<float>(value));
}

void Flush() {
    Real().Flush();
}
void Finish() {
    Real().Finish();
}
GLenum GetError() {
    const GLenum own = L.c->error;
    L.c->error = GL_NO_ERROR;
    // The real GL is asked even when this layer holds an error, which clears its flag as well; the
    // layer's own error takes precedence in the answer.
    const GLenum underneath = Real().GetError();
    return own != GL_NO_ERROR ? own : underneath;
}

void GetFloatv(GLenum name, GLfloat* values) {
    switch (name) {
        case GL_MODELVIEW_MATRIX:
            // Copies the current top of the stack, 16 floats, without touching the real GL.
            std::memcpy(values, Top(L.c->modelview), 16 * sizeof(float));
            return;
        case GL_PROJECTION_MATRIX:
            std::memcpy(values, Top(L.c->projection), 16 * sizeof(float));
            return;
        case GL_TEXTURE_MATRIX:
            std::memcpy(values, Top(L.c->texture), 16 * sizeof(float));
            return;
        case GL_CURRENT_COLOR:
            std::memcpy(values, L.c->a.colour, 4 * sizeof(float));
            return;
        case GL_COLOR_CLEAR_VALUE:
            std::memcpy(values, L.c->a.clearColour, 4 * sizeof(float));
            return;
        case GL_FOG_COLOR:
            std::memcpy(values, L.c->a.fogColour, 4 * sizeof(float));
            return;
        default: {
            // Remaining names are fetched as integers and converted. The zeros fill the places
            // that a one-value name leaves unwritten.
            GLint v[4] = {0, 0, 0, 0};
            GetIntegerv(name, v);
            for (int i = 0; i < 4; ++i) values[i] = static_cast<float>(v[i]);
        }
    }
}

void GetDoublev(GLenum name, GLdouble* values) {
    // Sized for a matrix, the largest answer GetFloatv gives; n then limits the copy to 16 values
    // for a matrix and 4 otherwise.
    float v[16] = {};
    GetFloatv(name, v);
    const int n =
        (name == GL_MODELVIEW_MATRIX || name == GL_PROJECTION_MATRIX || name == GL_TEXTURE_MATRIX)
            ? 16
            : 4;
    for (int i = 0; i < n; ++i) values[i] = v[i];
}

void GetIntegerv(GLenum name, GLint* values) {
    const Attributes& a = L.c->a;
    switch (name) {
        case GL_VIEWPORT:
            std::memcpy(values, a.viewport, sizeof a.viewport);
            return;
        case GL_SCISSOR_BOX:
            std::memcpy(values, a.scissor, sizeof a.scissor);
            return;
        case GL_MATRIX_MODE:
            *values = static_cast<GLint>(a.matrixMode);
            return;
        case GL_TEXTURE_BINDING_2D:
            *values = static_cast<GLint>(a.texture);
            return;
        case GL_BLEND_SRC:
            *values = static_cast<GLint>(a.blendSource);
            return;
        case GL_BLEND_DST:
            *values = static_cast<GLint>(a.blendDestination);
            return;
        // GL counts the current matrix as part of the stack, so an index of 0 is reported as depth
        // 1. The attribute stack below starts empty and needs no such offset.
        case GL_MODELVIEW_STACK_DEPTH:
            *values = L.c->modelview.depth + 1;
            return;
        case GL_ATTRIB_STACK_DEPTH:
            *values = L.c->attribDepth;
            return;
        case GL_PACK_ALIGNMENT:
            *values = L.c->client.packAlignment;
            return;
        case GL_UNPACK_ALIGNMENT:
            *values = L.c->client.unpackAlignment;
            return;
        case GL_MAX_TEXTURE_UNITS:  // a fixed-function name WebGL refuses (with a console warning)
            *values = 1;            // this layer textures from one unit
            return;
        default:
            // Some answers depend on the bound framebuffer, GL_FRAMEBUFFER_BINDING for one, so a
            // pending bind is sent before the real GL is asked.
            SyncFramebuffer();
            Real().GetIntegerv(name, values);
    }
}

const GLubyte* GetString(GLenum name) {
    switch (name) {
        case GL_VENDOR:
            return reinterpret_cast<const GLubyte*>("Lumenfair fixed function");
        case GL_RENDERER:
            return reinterpret_cast<const GLubyte*>(L.renderer);
        case GL_VERSION:
            // Framebuffer objects are core from 3.0: the engine takes the core names.
            return reinterpret_cast<const GLubyte*>("3.0 fixed function on WebGL");
        case GL_EXTENSIONS:
            return reinterpret_cast<const GLubyte*>("GL_ARB_framebuffer_object");
        default:
            return Real().GetString(name);
    }
}

void DrawBuffer(GLenum) {}  // one colour attachment everywhere
void ReadBuffer(GLenum) {}

// Beyond GL 1.1, reached through ProcAddress: passed on once the batch is drawn.
void BlendEquation(GLenum mode) {
    Real().BlendEquation(mode);
}

}  // namespace ffgl
