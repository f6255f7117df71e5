#include "fixed_function/gl_fixed_function.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#ifndef GL_GENERATE_MIPMAP
#define GL_GENERATE_MIPMAP 0x8191
#endif

namespace ffgl {
namespace {

// The programmable GL this layer draws with (the WebGL 2 subset of GL).
struct RealGl {
    void (*Enable)(GLenum);
    void (*Disable)(GLenum);
    void (*BlendFunc)(GLenum, GLenum);
    void (*DepthFunc)(GLenum);
    void (*DepthMask)(GLboolean);
    void (*CullFace)(GLenum);
    void (*FrontFace)(GLenum);
    void (*ColorMask)(GLboolean, GLboolean, GLboolean, GLboolean);
    void (*PolygonOffset)(GLfloat, GLfloat);
    void (*Viewport)(GLint, GLint, GLsizei, GLsizei);
    void (*Scissor)(GLint, GLint, GLsizei, GLsizei);
    void (*ClearColor)(GLfloat, GLfloat, GLfloat, GLfloat);
    void (*ClearDepthf)(GLfloat);
    void (*Clear)(GLbitfield);
    void (*PixelStorei)(GLenum, GLint);
    void (*Flush)();
    void (*Finish)();
    GLenum (*GetError)();
    const GLubyte* (*GetString)(GLenum);
    void (*GetIntegerv)(GLenum, GLint*);
    void (*ReadPixels)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*);
    void (*GenTextures)(GLsizei, GLuint*);
    void (*DeleteTextures)(GLsizei, const GLuint*);
    void (*BindTexture)(GLenum, GLuint);
    void (*TexParameteri)(GLenum, GLenum, GLint);
    void (*TexImage2D)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*);
    void (*TexSubImage2D)(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum,
                          const void*);
    void (*CopyTexSubImage2D)(GLenum, GLint, GLint, GLint, GLint, GLint, GLsizei, GLsizei);
    void (*GenerateMipmap)(GLenum);
    void (*GenFramebuffers)(GLsizei, GLuint*);
    void (*DeleteFramebuffers)(GLsizei, const GLuint*);
    void (*BindFramebuffer)(GLenum, GLuint);
    GLenum (*CheckFramebufferStatus)(GLenum);
    void (*FramebufferRenderbuffer)(GLenum, GLenum, GLenum, GLuint);
    void (*GenRenderbuffers)(GLsizei, GLuint*);
    void (*DeleteRenderbuffers)(GLsizei, const GLuint*);
    void (*BindRenderbuffer)(GLenum, GLuint);
    void (*RenderbufferStorage)(GLenum, GLenum, GLsizei, GLsizei);
    GLuint (*CreateShader)(GLenum);
    void (*ShaderSource)(GLuint, GLsizei, const char* const*, const GLint*);
    void (*CompileShader)(GLuint);
    void (*GetShaderiv)(GLuint, GLenum, GLint*);
    GLuint (*CreateProgram)();
    void (*AttachShader)(GLuint, GLuint);
    void (*BindAttribLocation)(GLuint, GLuint, const char*);
    void (*LinkProgram)(GLuint);
    void (*GetProgramiv)(GLuint, GLenum, GLint*);
    void (*UseProgram)(GLuint);
    GLint (*GetUniformLocation)(GLuint, const char*);
    void (*Uniform1i)(GLint, GLint);
    void (*Uniform4fv)(GLint, GLsizei, const GLfloat*);
    void (*UniformMatrix4fv)(GLint, GLsizei, GLboolean, const GLfloat*);
    void (*DeleteProgram)(GLuint);
    void (*DeleteShader)(GLuint);
    void (*GenBuffers)(GLsizei, GLuint*);
    void (*DeleteBuffers)(GLsizei, const GLuint*);
    void (*BindBuffer)(GLenum, GLuint);
    void (*BufferData)(GLenum, ptrdiff_t, const void*, GLenum);
    void (*VertexAttribPointer)(GLuint, GLint, GLenum, GLboolean, GLsizei, const void*);
    void (*EnableVertexAttribArray)(GLuint);
    void (*DisableVertexAttribArray)(GLuint);
    void (*DrawArrays)(GLenum, GLint, GLsizei);
    void (*DrawElements)(GLenum, GLsizei, GLenum, const void*);
    void (*ActiveTexture)(GLenum);
    void (*BlendEquation)(GLenum);
    // Fragment counting (desktop GL only, looked up when asked for)
    void (*GenQueries)(GLsizei, GLuint*);
    void (*BeginQuery)(GLenum, GLuint);
    void (*EndQuery)(GLenum);
    void (*GetQueryObjectuiv)(GLuint, GLenum, GLuint*);
};

RealGl driver;  // reached through Real(), but for a batch's own draw

template <typename F>
bool Resolve(ProcLookup lookup, const char* name, F* function) {
    *function = reinterpret_cast<F>(lookup(name));
    return *function != nullptr;
}

bool ResolveAll(ProcLookup lookup) {
    bool ok = true;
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

constexpr int kMaxContexts = 4;
constexpr int kMatrixDepth = 32;     // modelview depth of common drivers; the others share it
constexpr int kAttribDepth = 16;     // attribute and client-attribute stack depth
constexpr int kMaxVertices = 65536;  // one draw's vertices; a longer primitive is drawn in parts
constexpr int kQuadIndices = kMaxVertices / 4 * 6;
// A quad strip's quads as triangles, after the quads' indices in the same buffer.
constexpr int kStripQuads = kMaxVertices / 2 - 1;
constexpr int kStripIndices = kStripQuads * 6;
// Primitives drawn one after another under the same state are gathered into one draw: the
// show's light paths are dozens of short strips a frame, and each draw of its own costs a
// browser's WebGL as much as a good part of its pixels.
constexpr int kBatchVertices = 16384;

using Matrix = float[16];  // column-major, as GL keeps it

// Capabilities this layer knows; the first group is passed to the real GL, FOG and TEXTURE_2D
// are done in the shader, the rest are remembered only (the show switches them off).
struct Capability {
    GLenum cap;
    bool real;
};
const Capability kCapabilities[] = {
    {GL_BLEND, true},           {GL_DEPTH_TEST, true},          {GL_CULL_FACE, true},
    {GL_SCISSOR_TEST, true},    {GL_POLYGON_OFFSET_FILL, true}, {GL_DITHER, true},
    {GL_STENCIL_TEST, true},    {GL_TEXTURE_2D, false},         {GL_FOG, false},
    {GL_LIGHTING, false},       {GL_ALPHA_TEST, false},         {GL_COLOR_MATERIAL, false},
    {GL_LIGHT0, false},         {GL_TEXTURE_GEN_S, false},      {GL_TEXTURE_GEN_T, false},
    {GL_COLOR_LOGIC_OP, false}, {GL_TEXTURE_1D, false},         {GL_NORMALIZE, false},
    {GL_LINE_SMOOTH, false},    {GL_POINT_SMOOTH, false},
};
constexpr int kCapabilityCount = sizeof(kCapabilities) / sizeof(kCapabilities[0]);

int CapabilityBit(GLenum cap) {
    for (int i = 0; i < kCapabilityCount; ++i)
        if (kCapabilities[i].cap == cap) return i;
    return -1;
}
const uint32_t kTexture2DBit = 1u << CapabilityBit(GL_TEXTURE_2D);
const uint32_t kFogBit = 1u << CapabilityBit(GL_FOG);

// What glPushAttrib saves: the server state of a context apart from matrices and objects.
struct Attributes {
    uint32_t enabled = 1u << 5;  // bit per kCapabilities entry; dithering starts on
    GLenum blendSource = GL_ONE, blendDestination = GL_ZERO;
    GLenum depthFunc = GL_LESS;
    GLboolean depthMask = GL_TRUE;
    GLenum cullMode = GL_BACK, frontFace = GL_CCW;
    GLboolean colourMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    float offsetFactor = 0, offsetUnits = 0;
    GLint viewport[4] = {0, 0, 0, 0};
    GLint scissor[4] = {0, 0, 0, 0};
    float clearColour[4] = {0, 0, 0, 0};
    float clearDepth = 1;
    GLenum shadeModel = GL_SMOOTH;
    GLenum fogMode = GL_EXP;
    float fogDensity = 1, fogStart = 0, fogEnd = 1;
    float fogColour[4] = {0, 0, 0, 0};
    float colour[4] = {1, 1, 1, 1};
    float texCoord[4] = {0, 0, 0, 1};
    float normal[3] = {0, 0, 1};
    GLenum matrixMode = GL_MODELVIEW;
    GLuint texture = 0;  // bound to GL_TEXTURE_2D
};

struct ClientArray {
    bool enabled = false;
    GLint size = 4;
    GLenum type = GL_FLOAT;
    GLsizei stride = 0;
    const void* pointer = nullptr;
};

// What glPushClientAttrib saves.
struct ClientState {
    GLint packAlignment = 4, packRowLength = 0, packSkipRows = 0, packSkipPixels = 0;
    GLint unpackAlignment = 4, unpackRowLength = 0, unpackSkipRows = 0, unpackSkipPixels = 0;
    ClientArray vertex, colour, texCoord;
};

struct MatrixStack {
    Matrix levels[kMatrixDepth];
    int depth = 0;  // index of the current matrix
};

struct Context {
    bool used = false;
    Attributes a;
    Attributes attribStack[kAttribDepth];
    int attribDepth = 0;
    ClientState client;
    ClientState clientStack[kAttribDepth];
    int clientDepth = 0;
    MatrixStack modelview, projection, texture;
    GLuint framebuffer = 0;
    GLenum error = GL_NO_ERROR;
};

// The state last issued to the real GL, so that a draw sends only what changed.
struct Applied {
    bool valid = false;
    uint32_t realEnabled = 0;
    GLenum blendSource = 0, blendDestination = 0, depthFunc = 0, cullMode = 0, frontFace = 0;
    GLboolean depthMask = 2;
    GLboolean colourMask[4] = {2, 2, 2, 2};
    float offsetFactor = -1e30f, offsetUnits = -1e30f;
    GLint viewport[4] = {-1, -1, -1, -1};
    GLint scissor[4] = {-1, -1, -1, -1};
    float clearColour[4] = {-1, -1, -1, -1};
    float clearDepth = -1;
    GLuint framebuffer = ~0u;
    GLuint texture = ~0u;
    GLint packAlignment = 0, unpackAlignment = 0, unpackRowLength = -1, unpackSkipRows = -1,
          unpackSkipPixels = -1;
};

// One vertex as the shader reads it.
struct Vertex {
    float position[4];
    float colour[4];
    float texCoord[4];
};

// A recorded display-list call.
enum class ListOpKind {
    Begin,
    End,
    Vertex,
    Colour,
    TexCoord,
    Normal,
    Translate,
    Rotate,
    Scale,
    PushMatrix,
    PopMatrix,
    BindTexture,
    Enable,
    Disable,
    BlendFunc,
    CallList
};
struct ListOp {
    ListOpKind kind;
    GLenum e1, e2;
    float v[4];
};

// One program per combination of the fixed-function state a fragment depends on (texturing,
// fog mode), so that no fragment pays for the branches of the others; each remembers the
// uniform values it was last given, and a draw sends only those that changed. Texturing is
// projective only where the texture matrix has a perspective row: elsewhere every q is exactly
// one, and the division by it is left out.
constexpr int kFogModes = 4;  // none, linear, exponential, squared exponential
enum Texturing { kUntextured, kTextured, kProjective, kTexturings };
constexpr int kShaderVariants = kTexturings * kFogModes;
struct Shader {
    GLuint program = 0;
    GLint mvp = -1, modelview = -1, textureMatrix = -1, fogParameters = -1, fogColour = -1,
          sampler = -1;
    bool sent = false;  // the values below are the program's
    float mvpSent[16], modelviewSent[16], textureSent[16], fogParametersSent[4], fogColourSent[4];
};
int VariantOf(int texturing, int fogMode) {
    return texturing * kFogModes + fogMode;
}

struct Layer {
    bool ready = false;
    Context contexts[kMaxContexts];
    Context* c = &contexts[0];
    Applied applied;
    Shader shaders[kShaderVariants];
    int program = -1;  // the variant in use on the real GL, -1 when unknown
    GLuint vertexBuffer = 0, quadIndexBuffer = 0;
    // the primitive being built between Begin and End
    bool inBegin = false;
    GLenum mode = GL_TRIANGLES;
    std::vector<Vertex> vertices;  // capacity kMaxVertices, reserved once
    int count = 0;
    // primitives gathered under the state last applied to the real GL, not drawn yet
    std::vector<Vertex> batch;  // capacity kBatchVertices, reserved once
    int batchCount = 0;
    GLenum batchMode = GL_TRIANGLES;  // GL_QUADS, GL_TRIANGLES, GL_LINES, GL_POINTS or a strip
    std::vector<uint8_t> mipmapped;   // texture name -> GL_GENERATE_MIPMAP set
    std::vector<std::vector<ListOp>> lists;  // list name -> its calls; 0 unused
    GLuint recording = 0;                    // the list being compiled, 0 when none
    bool executeWhileRecording = false;
    GLuint listBase = 0;
    std::vector<uint8_t> readScratch;  // RGBA rows read back before packing them as asked
    const char* renderer = "";
    Counts counts;
    GLuint fragmentQuery = 0;  // counts each draw's fragments when not 0
    ProcLookup lookup = nullptr;
};

Layer L;

void DrawBatch();
// The real GL for everything but a batch's own draw: a batch still waiting is drawn first, under
// the state it was gathered in, before anything changes that state or reads what it covers.
RealGl& Real() {
    if (L.batchCount > 0) DrawBatch();
    return driver;
}

// Both stages are compiled once per variant, after "#define TEXTURED 0|1|2" (none, affine,
// projective) and "#define FOG_MODE 0..3" (none, linear, exponential, squared exponential).
const char* const kVertexShader = R"(
#ifdef GL_ES
precision highp float;
#endif
attribute vec4 aPosition;
attribute vec4 aColour;
attribute vec4 aTexCoord;
uniform mat4 uMvp;
varying vec4 vColour;
#if TEXTURED
uniform mat4 uTextureMatrix;
#if TEXTURED == 2
varying vec3 vTexCoord;
#else
varying vec2 vTexCoord;
#endif
#endif
#if FOG_MODE
uniform mat4 uModelview;
varying float vFogDistance;
#endif
void main() {
    gl_Position = uMvp * aPosition;
    vColour = clamp(aColour, 0.0, 1.0);
#if TEXTURED
    vec4 t = uTextureMatrix * aTexCoord;
#if TEXTURED == 2
    vTexCoord = vec3(t.x, t.y, t.w);
#else
    vTexCoord = t.xy;
#endif
#endif
#if FOG_MODE
    vFogDistance = abs((uModelview * aPosition).z);
#endif
}
)";

const char* const kFragmentShader = R"(
#ifdef GL_ES
precision highp float;
#endif
varying vec4 vColour;
#if TEXTURED
uniform sampler2D uSampler;
#if TEXTURED == 2
varying vec3 vTexCoord;
#else
varying vec2 vTexCoord;
#endif
#endif
#if FOG_MODE
uniform vec4 uFogParameters;
uniform vec4 uFogColour;
varying float vFogDistance;
#endif
void main() {
    vec4 c = vColour;
#if TEXTURED == 2
    c *= texture2DProj(uSampler, vTexCoord);
#elif TEXTURED
    c *= texture2D(uSampler, vTexCoord);
#endif
#if FOG_MODE == 1
    float f = (uFogParameters.z - vFogDistance) / (uFogParameters.z - uFogParameters.y);
#elif FOG_MODE == 2
    float f = exp(-uFogParameters.x * vFogDistance);
#elif FOG_MODE == 3
    float d = uFogParameters.x * vFogDistance;
    float f = exp(-d * d);
#endif
#if FOG_MODE
    c.rgb = mix(uFogColour.rgb, c.rgb, clamp(f, 0.0, 1.0));
#endif
    gl_FragColor = c;
}
)";

// --- matrices

void Identity(float* m) {
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

// m := m * n
void Multiply(float* m, const float* n) {
    float r[16];
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) {
            float s = 0;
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
        default:
            return L.c->modelview;
    }
}
float* Top(MatrixStack& stack) {
    return stack.levels[stack.depth];
}
float* CurrentMatrix() {
    return Top(CurrentStack());
}

void SetError(GLenum error) {
    if (L.c->error == GL_NO_ERROR) L.c->error = error;
}

bool Recording() {
    return L.recording != 0;
}
// Records a call; true when the caller must not also execute it.
bool Record(ListOpKind kind, GLenum e1 = 0, GLenum e2 = 0, float a = 0, float b = 0, float c = 0,
            float d = 0) {
    if (!Recording()) return false;
    L.lists[L.recording].push_back(ListOp{kind, e1, e2, {a, b, c, d}});
    return !L.executeWhileRecording;
}

// --- state sync

void SyncFramebuffer() {
    if (L.applied.framebuffer != L.c->framebuffer) {
        Real().BindFramebuffer(GL_FRAMEBUFFER, L.c->framebuffer);
        L.applied.framebuffer = L.c->framebuffer;
        ++L.counts.framebufferBinds;
    }
}

void SyncTexture() {
    if (L.applied.texture != L.c->a.texture) {
        Real().BindTexture(GL_TEXTURE_2D, L.c->a.texture);
        L.applied.texture = L.c->a.texture;
        ++L.counts.textureBinds;
    }
}

void SyncUnpack() {
    const ClientState& s = L.c->client;
    Applied& p = L.applied;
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
    uint32_t realMask = 0;
    for (int i = 0; i < kCapabilityCount; ++i)
        if (kCapabilities[i].real) realMask |= 1u << i;
    const uint32_t wanted = a.enabled & realMask;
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
        p.realEnabled = wanted;
    }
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

// --- drawing

// Sends `value` unless the program already has it.
void SendMatrix(GLint location, float* sent, const float* value, bool known) {
    if (known && std::memcmp(sent, value, 16 * sizeof(float)) == 0) return;
    std::memcpy(sent, value, 16 * sizeof(float));
    Real().UniformMatrix4fv(location, 1, GL_FALSE, value);
    ++L.counts.uniformCalls;
}
void SendVector(GLint location, float* sent, const float* value, bool known) {
    if (known && std::memcmp(sent, value, 4 * sizeof(float)) == 0) return;
    std::memcpy(sent, value, 4 * sizeof(float));
    Real().Uniform4fv(location, 1, value);
    ++L.counts.uniformCalls;
}

// Puts the variant for this draw's state in use and gives it the state's values.
void UseVariant(bool textured) {
    const Attributes& a = L.c->a;
    int fogMode = 0;
    if (a.enabled & kFogBit) fogMode = a.fogMode == GL_LINEAR ? 1 : a.fogMode == GL_EXP ? 2 : 3;
    const float* textureMatrix = Top(L.c->texture);
    // Coordinates are given with q = 1 (glTexCoord2*); only such a row changes it.
    const bool projective = textureMatrix[3] != 0 || textureMatrix[7] != 0 ||
                            textureMatrix[11] != 0 || textureMatrix[15] != 1;
    const int texturing = !textured ? kUntextured : projective ? kProjective : kTextured;
    const int variant = VariantOf(texturing, fogMode);
    Shader& s = L.shaders[variant];
    if (L.program != variant) {
        Real().UseProgram(s.program);
        L.program = variant;
        ++L.counts.programSwitches;
    }
    float mvp[16];
    std::memcpy(mvp, Top(L.c->projection), sizeof mvp);
    Multiply(mvp, Top(L.c->modelview));
    SendMatrix(s.mvp, s.mvpSent, mvp, s.sent);
    if (textured) SendMatrix(s.textureMatrix, s.textureSent, textureMatrix, s.sent);
    if (fogMode) {
        const float parameters[4] = {a.fogDensity, a.fogStart, a.fogEnd, 0};
        SendMatrix(s.modelview, s.modelviewSent, Top(L.c->modelview), s.sent);
        SendVector(s.fogParameters, s.fogParametersSent, parameters, s.sent);
        SendVector(s.fogColour, s.fogColourSent, a.fogColour, s.sent);
    }
    s.sent = true;
}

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

void DrawBatch() {
    const int count = L.batchCount;
    L.batchCount = 0;
    Send(L.batchMode, L.batch.data(), count);
}

// Brings the real GL to the state a draw needs now.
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

bool ShaderCompiles(GLuint shader) {
    GLint ok = 0;
    Real().GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    return ok != 0;
}

GLuint CompileShader(GLenum kind, const char* defines, const char* source) {
    const GLuint shader = Real().CreateShader(kind);
    const char* parts[2] = {defines, source};
    Real().ShaderSource(shader, 2, parts, nullptr);
    Real().CompileShader(shader);
    if (!ShaderCompiles(shader)) {
        Real().DeleteShader(shader);
        return 0;
    }
    return shader;
}

bool BuildShader(int texturing, int fogMode) {
    char defines[64];
    std::snprintf(defines, sizeof defines, "#define TEXTURED %d\n#define FOG_MODE %d\n", texturing,
                  fogMode);
    const GLuint vertex = CompileShader(GL_VERTEX_SHADER, defines, kVertexShader);
    const GLuint fragment = CompileShader(GL_FRAGMENT_SHADER, defines, kFragmentShader);
    if (!vertex || !fragment) {
        if (vertex) Real().DeleteShader(vertex);
        if (fragment) Real().DeleteShader(fragment);
        return false;
    }
    Shader& s = L.shaders[VariantOf(texturing, fogMode)];
    s = Shader{};
    s.program = Real().CreateProgram();
    Real().AttachShader(s.program, vertex);
    Real().AttachShader(s.program, fragment);
    Real().BindAttribLocation(s.program, 0, "aPosition");
    Real().BindAttribLocation(s.program, 1, "aColour");
    Real().BindAttribLocation(s.program, 2, "aTexCoord");
    Real().LinkProgram(s.program);
    Real().DeleteShader(vertex);
    Real().DeleteShader(fragment);
    GLint linked = 0;
    Real().GetProgramiv(s.program, GL_LINK_STATUS, &linked);
    if (!linked) return false;
    s.mvp = Real().GetUniformLocation(s.program, "uMvp");
    s.modelview = Real().GetUniformLocation(s.program, "uModelview");
    s.textureMatrix = Real().GetUniformLocation(s.program, "uTextureMatrix");
    s.fogParameters = Real().GetUniformLocation(s.program, "uFogParameters");
    s.fogColour = Real().GetUniformLocation(s.program, "uFogColour");
    s.sampler = Real().GetUniformLocation(s.program, "uSampler");
    Real().UseProgram(s.program);
    if (texturing != kUntextured) Real().Uniform1i(s.sampler, 0);
    return true;
}

bool BuildShaders() {
    for (int fogMode = 0; fogMode < kFogModes; ++fogMode)
        for (int texturing = 0; texturing < kTexturings; ++texturing)
            if (!BuildShader(texturing, fogMode)) return false;
    L.program = -1;  // the last one built is in use, which no draw assumes
    return true;
}

void DeleteShaders() {
    for (Shader& s : L.shaders) {
        if (s.program) Real().DeleteProgram(s.program);
        s = Shader{};
    }
    L.program = -1;
}

// After other drawing on the real GL: no program in use is known, nor any uniform value.
void ForgetPrograms() {
    L.program = -1;
    for (Shader& s : L.shaders) s.sent = false;
}

void ResetContext(Context* context, const GLint* viewport) {
    *context = Context{};
    context->used = true;
    std::memcpy(context->a.viewport, viewport, sizeof context->a.viewport);
    std::memcpy(context->a.scissor, viewport, sizeof context->a.scissor);
    Identity(Top(context->modelview));
    Identity(Top(context->projection));
    Identity(Top(context->texture));
}

void GenerateMipmapIfAsked(GLuint texture) {
    if (texture < L.mipmapped.size() && L.mipmapped[texture]) Real().GenerateMipmap(GL_TEXTURE_2D);
}

}  // namespace

// --- the real GL underneath

// The vertex buffer's layout, bound: position, colour and texture coordinate, four floats each.
static void BindVertexLayout() {
    const GLsizei stride = sizeof(Vertex);
    for (GLuint attribute = 0; attribute < 3; ++attribute) {
        Real().EnableVertexAttribArray(attribute);
        Real().VertexAttribPointer(attribute, 4, GL_FLOAT, GL_FALSE, stride,
                                   reinterpret_cast<const void*>(attribute * 4 * sizeof(float)));
    }
    Real().ActiveTexture(GL_TEXTURE0);
}

bool Init(ProcLookup lookup) {
    if (!lookup || !ResolveAll(lookup)) return false;
    L.lookup = lookup;
    L.fragmentQuery = 0;
    L.vertices.assign(kMaxVertices, Vertex{});
    L.count = 0;
    L.batch.assign(kBatchVertices, Vertex{});
    L.batchCount = 0;
    L.lists.assign(1, {});
    L.mipmapped.clear();
    if (!BuildShaders()) {
        DeleteShaders();
        return false;
    }
    Real().GenBuffers(1, &L.vertexBuffer);
    Real().GenBuffers(1, &L.quadIndexBuffer);
    Real().BindBuffer(GL_ARRAY_BUFFER, L.vertexBuffer);
    Real().BindBuffer(GL_ELEMENT_ARRAY_BUFFER, L.quadIndexBuffer);
    std::vector<uint16_t> indices(kQuadIndices + kStripIndices);
    for (int q = 0; q < kMaxVertices / 4; ++q) {
        const uint16_t b = static_cast<uint16_t>(4 * q);
        const uint16_t quad[6] = {b, uint16_t(b + 1), uint16_t(b + 2),
                                  b, uint16_t(b + 2), uint16_t(b + 3)};
        std::copy(quad, quad + 6, indices.begin() + 6 * q);
    }
    // Quad q of a strip is vertices 2q, 2q + 1, 2q + 3, 2q + 2 in order round it, split as GL
    // splits a quad, from its first vertex: a triangle strip would take the other diagonal, and
    // where the quad's colours or texture coordinates do not vary linearly the picture changes.
    for (int q = 0; q < kStripQuads; ++q) {
        const uint16_t b = static_cast<uint16_t>(2 * q);
        const uint16_t quad[6] = {b, uint16_t(b + 1), uint16_t(b + 3),
                                  b, uint16_t(b + 3), uint16_t(b + 2)};
        std::copy(quad, quad + 6, indices.begin() + kQuadIndices + 6 * q);
    }
    Real().BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<ptrdiff_t>(indices.size() * 2),
                      indices.data(), GL_STATIC_DRAW);
    BindVertexLayout();
    GLint viewport[4] = {0, 0, 0, 0};
    Real().GetIntegerv(GL_VIEWPORT, viewport);
    for (Context& context : L.contexts) context.used = false;
    ResetContext(&L.contexts[0], viewport);
    L.c = &L.contexts[0];
    L.applied = Applied{};
    L.applied.valid = true;
    const GLubyte* renderer = Real().GetString(GL_RENDERER);
    L.renderer = renderer ? reinterpret_cast<const char*>(renderer) : "";
    L.ready = true;
    return true;
}

void Shutdown() {
    if (!L.ready) return;
    Real().DeleteBuffers(1, &L.vertexBuffer);
    Real().DeleteBuffers(1, &L.quadIndexBuffer);
    DeleteShaders();
    L.ready = false;
}

void Suspend() {
    Real().UseProgram(0);
    Real().BindBuffer(GL_ARRAY_BUFFER, 0);
    Real().BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    for (GLuint attribute = 0; attribute < 3; ++attribute)
        Real().DisableVertexAttribArray(attribute);
}

void Resume() {
    ForgetPrograms();
    Real().BindBuffer(GL_ARRAY_BUFFER, L.vertexBuffer);
    Real().BindBuffer(GL_ELEMENT_ARRAY_BUFFER, L.quadIndexBuffer);
    BindVertexLayout();
    L.applied = Applied{};
    L.applied.valid = true;
}

int CreateVirtualContext() {
    for (int i = 1; i < kMaxContexts; ++i) {
        if (L.contexts[i].used) continue;
        ResetContext(&L.contexts[i], L.contexts[0].a.viewport);
        return i;
    }
    return -1;
}

void MakeVirtualCurrent(int context) {
    if (context < 0 || context >= kMaxContexts || !L.contexts[context].used) return;
    L.c = &L.contexts[context];
}

void DrawPending() {
    if (L.ready) Real();
}

const Counts& CurrentCounts() {
    return L.counts;
}
void ResetCounts() {
    L.counts = Counts{};
}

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

int CurrentVirtualContext() {
    return static_cast<int>(L.c - L.contexts);
}

// --- state

void Enable(GLenum cap) {
    if (Record(ListOpKind::Enable, cap)) return;
    const int bit = CapabilityBit(cap);
    if (bit < 0) return SetError(GL_INVALID_ENUM);
    L.c->a.enabled |= 1u << bit;
}

void Disable(GLenum cap) {
    if (Record(ListOpKind::Disable, cap)) return;
    const int bit = CapabilityBit(cap);
    if (bit < 0) return SetError(GL_INVALID_ENUM);
    L.c->a.enabled &= ~(1u << bit);
}

GLboolean IsEnabled(GLenum cap) {
    const int bit = CapabilityBit(cap);
    return bit >= 0 && (L.c->a.enabled & (1u << bit)) ? GL_TRUE : GL_FALSE;
}

void BlendFunc(GLenum source, GLenum destination) {
    if (Record(ListOpKind::BlendFunc, source, destination)) return;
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
    c[0] = std::clamp(red, 0.0f, 1.0f), c[1] = std::clamp(green, 0.0f, 1.0f);
    c[2] = std::clamp(blue, 0.0f, 1.0f), c[3] = std::clamp(alpha, 0.0f, 1.0f);
}
void ClearDepth(GLdouble depth) {
    L.c->a.clearDepth = static_cast<float>(std::clamp(depth, 0.0, 1.0));
}

void Clear(GLbitfield mask) {
    SyncState();
    Applied& p = L.applied;
    const Attributes& a = L.c->a;
    if (std::memcmp(p.clearColour, a.clearColour, sizeof p.clearColour) != 0) {
        Real().ClearColor(a.clearColour[0], a.clearColour[1], a.clearColour[2], a.clearColour[3]);
        std::memcpy(p.clearColour, a.clearColour, sizeof p.clearColour);
    }
    if (p.clearDepth != a.clearDepth) Real().ClearDepthf(p.clearDepth = a.clearDepth);
    ++L.counts.clears;
    Real().Clear(mask & (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT));
}

void ShadeModel(GLenum mode) {
    L.c->a.shadeModel = mode;
}
void Hint(GLenum, GLenum) {}

void Fogf(GLenum name, GLfloat value) {
    Attributes& a = L.c->a;
    switch (name) {
        case GL_FOG_MODE:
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
    if (name == GL_FOG_MODE)
        L.c->a.fogMode = static_cast<GLenum>(value);
    else
        Fogf(name, static_cast<float>(value));
}
void Fogfv(GLenum name, const GLfloat* values) {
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
    if (*depth == kAttribDepth) return SetError(GL_STACK_OVERFLOW);
    stack[(*depth)++] = state;
}
template <typename State>
void PopState(const State (&stack)[kAttribDepth], int* depth, State* state) {
    if (*depth == 0) return SetError(GL_STACK_UNDERFLOW);
    *state = stack[--*depth];
}

void PushAttrib(GLbitfield) {
    PushState(L.c->attribStack, &L.c->attribDepth, L.c->a);
}
void PopAttrib() {
    PopState(L.c->attribStack, &L.c->attribDepth, &L.c->a);
}
void PushClientAttrib(GLbitfield) {
    PushState(L.c->clientStack, &L.c->clientDepth, L.c->client);
}
void PopClientAttrib() {
    PopState(L.c->clientStack, &L.c->clientDepth, &L.c->client);
}

void PixelStorei(GLenum name, GLint value) {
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
    const bool identity = ((name == GL_RED_SCALE || name == GL_GREEN_SCALE ||
                            name == GL_BLUE_SCALE || name == GL_ALPHA_SCALE) &&
                           value == 1.0f) ||
                          ((name == GL_RED_BIAS || name == GL_GREEN_BIAS || name == GL_BLUE_BIAS ||
                            name == GL_ALPHA_BIAS) &&
                           value == 0.0f);
    if (!identity) SetError(GL_INVALID_OPERATION);
}
void PixelTransferi(GLenum name, GLint value) {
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
    const GLenum underneath = Real().GetError();
    return own != GL_NO_ERROR ? own : underneath;
}

void GetFloatv(GLenum name, GLfloat* values) {
    switch (name) {
        case GL_MODELVIEW_MATRIX:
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
            GLint v[4] = {0, 0, 0, 0};
            GetIntegerv(name, v);
            for (int i = 0; i < 4; ++i) values[i] = static_cast<float>(v[i]);
        }
    }
}

void GetDoublev(GLenum name, GLdouble* values) {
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
    Multiply(CurrentMatrix(), m);
}
void MultMatrixd(const GLdouble* m) {
    float f[16];
    for (int i = 0; i < 16; ++i) f[i] = static_cast<float>(m[i]);
    Multiply(CurrentMatrix(), f);
}
void PushMatrix() {
    if (Record(ListOpKind::PushMatrix)) return;
    MatrixStack& s = CurrentStack();
    if (s.depth + 1 == kMatrixDepth) return SetError(GL_STACK_OVERFLOW);
    std::memcpy(s.levels[s.depth + 1], s.levels[s.depth], sizeof(Matrix));
    ++s.depth;
}
void PopMatrix() {
    if (Record(ListOpKind::PopMatrix)) return;
    MatrixStack& s = CurrentStack();
    if (s.depth == 0) return SetError(GL_STACK_UNDERFLOW);
    --s.depth;
}
void Translatef(GLfloat x, GLfloat y, GLfloat z) {
    if (Record(ListOpKind::Translate, 0, 0, x, y, z)) return;
    float* m = CurrentMatrix();
    for (int row = 0; row < 4; ++row) m[12 + row] += m[row] * x + m[4 + row] * y + m[8 + row] * z;
}
void Translated(GLdouble x, GLdouble y, GLdouble z) {
    Translatef(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}
void Rotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
    if (Record(ListOpKind::Rotate, 0, 0, angle, x, y, z)) return;
    const float length = std::sqrt(x * x + y * y + z * z);
    if (length == 0.0f) return;
    x /= length, y /= length, z /= length;
    const float radians = angle * 3.14159265358979323846f / 180.0f;
    const float s = std::sin(radians), c = std::cos(radians), t = 1.0f - c;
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
    for (int row = 0; row < 4; ++row) m[row] *= x, m[4 + row] *= y, m[8 + row] *= z;
}
void Scaled(GLdouble x, GLdouble y, GLdouble z) {
    Scalef(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}
void Ortho(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble near,
           GLdouble far) {
    if (left == right || bottom == top || near == far) return SetError(GL_INVALID_VALUE);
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
    if (deltaZ == 0 || sine == 0 || aspect == 0) return;
    const double cotangent = std::cos(radians) / sine;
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
    normalise(side);
    cross(side, forward, up);
    const float m[16] = {side[0], up[0], -forward[0], 0, side[1], up[1], -forward[1], 0,
                         side[2], up[2], -forward[2], 0, 0,       0,     0,           1};
    MultMatrixf(m);
    Translated(-eyeX, -eyeY, -eyeZ);
}
void Ortho2D(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top) {
    Ortho(left, right, bottom, top, -1, 1);
}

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

// --- display lists

GLuint GenLists(GLsizei range) {
    if (range <= 0) return 0;
    const GLuint first = static_cast<GLuint>(L.lists.size());
    L.lists.resize(L.lists.size() + static_cast<size_t>(range));
    return first;
}
void DeleteLists(GLuint list, GLsizei range) {
    for (GLsizei i = 0; i < range; ++i)
        if (list + i < L.lists.size()) L.lists[list + i].clear();
}
void NewList(GLuint list, GLenum mode) {
    if (list == 0 || list >= L.lists.size() || Recording()) return SetError(GL_INVALID_VALUE);
    L.lists[list].clear();
    L.recording = list;
    L.executeWhileRecording = mode == GL_COMPILE_AND_EXECUTE;
}
void EndList() {
    if (!Recording()) return SetError(GL_INVALID_OPERATION);
    L.recording = 0;
}

void CallList(GLuint list) {
    if (Record(ListOpKind::CallList, list)) return;
    if (list == 0 || list >= L.lists.size()) return;
    // A copy of nothing: the ops are read in place, and a list cannot change while it runs.
    const std::vector<ListOp>& ops = L.lists[list];
    for (const ListOp& op : ops) {
        const float* v = op.v;
        switch (op.kind) {
            case ListOpKind::Begin:
                Begin(op.e1);
                break;
            case ListOpKind::End:
                End();
                break;
            case ListOpKind::Vertex:
                EmitVertex(v[0], v[1], v[2], v[3]);
                break;
            case ListOpKind::Colour:
                SetColour(v[0], v[1], v[2], v[3]);
                break;
            case ListOpKind::TexCoord:
                SetTexCoord(v[0], v[1]);
                break;
            case ListOpKind::Normal:
                Normal3f(v[0], v[1], v[2]);
                break;
            case ListOpKind::Translate:
                Translatef(v[0], v[1], v[2]);
                break;
            case ListOpKind::Rotate:
                Rotatef(v[0], v[1], v[2], v[3]);
                break;
            case ListOpKind::Scale:
                Scalef(v[0], v[1], v[2]);
                break;
            case ListOpKind::PushMatrix:
                PushMatrix();
                break;
            case ListOpKind::PopMatrix:
                PopMatrix();
                break;
            case ListOpKind::BindTexture:
                BindTexture(op.e1, op.e2);
                break;
            case ListOpKind::Enable:
                Enable(op.e1);
                break;
            case ListOpKind::Disable:
                Disable(op.e1);
                break;
            case ListOpKind::BlendFunc:
                BlendFunc(op.e1, op.e2);
                break;
            case ListOpKind::CallList:
                if (op.e1 != list) CallList(op.e1);  // a list calling itself would never end
                break;
        }
    }
}

void CallLists(GLsizei n, GLenum type, const void* lists) {
    for (GLsizei i = 0; i < n; ++i) {
        GLuint offset = 0;
        switch (type) {
            case GL_UNSIGNED_BYTE:
                offset = static_cast<const GLubyte*>(lists)[i];
                break;
            case GL_UNSIGNED_SHORT:
                offset = static_cast<const GLushort*>(lists)[i];
                break;
            case GL_UNSIGNED_INT:
                offset = static_cast<const GLuint*>(lists)[i];
                break;
            default:
                return SetError(GL_INVALID_ENUM);
        }
        CallList(L.listBase + offset);
    }
}
void ListBase(GLuint base) {
    L.listBase = base;
}

// --- textures

void GenTextures(GLsizei n, GLuint* textures) {
    Real().GenTextures(n, textures);
    for (GLsizei i = 0; i < n; ++i)
        if (textures[i] >= L.mipmapped.size()) L.mipmapped.resize(textures[i] + 1, 0);
}
void DeleteTextures(GLsizei n, const GLuint* textures) {
    for (GLsizei i = 0; i < n; ++i) {
        if (textures[i] < L.mipmapped.size()) L.mipmapped[textures[i]] = 0;
        for (Context& c : L.contexts)
            if (c.a.texture == textures[i]) c.a.texture = 0;
    }
    Real().DeleteTextures(n, textures);
    L.applied.texture = ~0u;
}
void BindTexture(GLenum target, GLuint texture) {
    if (Record(ListOpKind::BindTexture, target, texture)) return;
    if (target == GL_TEXTURE_2D) L.c->a.texture = texture;
}
void TexParameteri(GLenum target, GLenum name, GLint value) {
    if (target != GL_TEXTURE_2D) return;
    const GLuint texture = L.c->a.texture;
    if (name == GL_GENERATE_MIPMAP) {
        if (texture >= L.mipmapped.size()) L.mipmapped.resize(texture + 1, 0);
        L.mipmapped[texture] = value != 0;
        return;
    }
    SyncTexture();
    Real().TexParameteri(target, name, value);
}
void TexParameterf(GLenum target, GLenum name, GLfloat value) {
    TexParameteri(target, name, static_cast<GLint>(value));
}

void TexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                GLint border, GLenum format, GLenum type, const void* pixels) {
    if (target != GL_TEXTURE_2D) return;
    GLint internal = internalFormat;
    switch (internalFormat) {
        case 1:
            internal = GL_LUMINANCE;
            break;
        case 2:
            internal = GL_LUMINANCE_ALPHA;
            break;
        case 3:
        case GL_RGB8:
            internal = GL_RGB;
            break;
        case 4:
        case GL_RGBA8:
            internal = GL_RGBA;
            break;
        default:
            break;
    }
    SyncTexture();
    SyncUnpack();
    ++L.counts.textureUploads;
    Real().TexImage2D(target, level, internal, width, height, border, format, type, pixels);
    if (level == 0) GenerateMipmapIfAsked(L.c->a.texture);
}

void TexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height,
                   GLenum format, GLenum type, const void* pixels) {
    SyncTexture();
    SyncUnpack();
    ++L.counts.textureUploads;
    Real().TexSubImage2D(target, level, x, y, width, height, format, type, pixels);
    if (level == 0) GenerateMipmapIfAsked(L.c->a.texture);
}

void CopyTexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLint sourceX, GLint sourceY,
                       GLsizei width, GLsizei height) {
    SyncFramebuffer();
    SyncTexture();
    ++L.counts.textureUploads;
    Real().CopyTexSubImage2D(target, level, x, y, sourceX, sourceY, width, height);
    if (level == 0) GenerateMipmapIfAsked(L.c->a.texture);
}

void ReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                void* pixels) {
    if (width <= 0 || height <= 0) return;
    if (type != GL_UNSIGNED_BYTE || (format != GL_RGB && format != GL_RGBA && format != GL_BGRA))
        return SetError(GL_INVALID_ENUM);
    SyncFramebuffer();
    Applied& p = L.applied;
    if (p.packAlignment != 4) Real().PixelStorei(GL_PACK_ALIGNMENT, p.packAlignment = 4);
    const size_t rgbaBytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    if (L.readScratch.size() < rgbaBytes) L.readScratch.resize(rgbaBytes);  // grows once
    ++L.counts.readBacks;
    Real().ReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, L.readScratch.data());
    const ClientState& s = L.c->client;
    const int components = format == GL_RGB ? 3 : 4;
    const size_t rowPixels = s.packRowLength > 0 ? s.packRowLength : width;
    const size_t alignment = s.packAlignment > 0 ? s.packAlignment : 4;
    const size_t rowBytes = (rowPixels * components + alignment - 1) / alignment * alignment;
    uint8_t* out = static_cast<uint8_t*>(pixels) + s.packSkipRows * rowBytes +
                   static_cast<size_t>(s.packSkipPixels) * components;
    // Blue first for a capture of the desktop build; red stays where it is otherwise.
    const int swap = format == GL_BGRA ? 2 : 0;
    for (GLsizei row = 0; row < height; ++row) {
        const uint8_t* in = L.readScratch.data() + static_cast<size_t>(row) * width * 4;
        uint8_t* to = out + static_cast<size_t>(row) * rowBytes;
        for (GLsizei i = 0; i < width; ++i)
            for (int k = 0; k < components; ++k)
                to[i * components + k] = in[i * 4 + (k == 0 || k == 2 ? k ^ swap : k)];
    }
}

// Beyond GL 1.1, reached through ProcAddress: passed on once the batch is drawn.
void BlendEquation(GLenum mode) {
    Real().BlendEquation(mode);
}

// --- framebuffer objects

void GenFramebuffers(GLsizei n, GLuint* framebuffers) {
    Real().GenFramebuffers(n, framebuffers);
}
void DeleteFramebuffers(GLsizei n, const GLuint* framebuffers) {
    for (GLsizei i = 0; i < n; ++i)
        for (Context& c : L.contexts)
            if (c.framebuffer == framebuffers[i]) c.framebuffer = 0;
    Real().DeleteFramebuffers(n, framebuffers);
    L.applied.framebuffer = ~0u;
}
void BindFramebuffer(GLenum, GLuint framebuffer) {
    L.c->framebuffer = framebuffer;
}
GLenum CheckFramebufferStatus(GLenum target) {
    SyncFramebuffer();
    return Real().CheckFramebufferStatus(target);
}
void FramebufferRenderbuffer(GLenum target, GLenum attachment, GLenum renderbufferTarget,
                             GLuint renderbuffer) {
    SyncFramebuffer();
    if (attachment == GL_DEPTH_ATTACHMENT || attachment == GL_STENCIL_ATTACHMENT) {
        // A packed depth-stencil buffer goes on the combined attachment point (WebGL wants it
        // there); the stencil call that follows the depth one is then already done.
        if (attachment == GL_STENCIL_ATTACHMENT) return;
        attachment = GL_DEPTH_STENCIL_ATTACHMENT;
    }
    Real().FramebufferRenderbuffer(target, attachment, renderbufferTarget, renderbuffer);
}
void GenRenderbuffers(GLsizei n, GLuint* renderbuffers) {
    Real().GenRenderbuffers(n, renderbuffers);
}
void DeleteRenderbuffers(GLsizei n, const GLuint* renderbuffers) {
    Real().DeleteRenderbuffers(n, renderbuffers);
}
void BindRenderbuffer(GLenum target, GLuint renderbuffer) {
    Real().BindRenderbuffer(target, renderbuffer);
}
void RenderbufferStorage(GLenum target, GLenum format, GLsizei width, GLsizei height) {
    Real().RenderbufferStorage(target, format, width, height);
}

void* ProcAddress(const char* name) {
    struct Entry {
        const char* name;
        void* function;
    };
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
    };
#undef LF_ENTRY
    for (const Entry& e : kEntries)
        if (std::strcmp(e.name, name) == 0) return e.function;
    return nullptr;
}

}  // namespace ffgl
