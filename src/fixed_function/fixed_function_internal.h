// The fixed-function layer's own records and the steps its files share: the real GL it draws
// with, each virtual context's state, what the real GL was last given, the shaders, the
// primitive being built and the batch waiting to be drawn. Only this module's files see it.
#pragma once
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fixed_function/gl_fixed_function.h"

#ifndef GL_GENERATE_MIPMAP
#define GL_GENERATE_MIPMAP 0x8191
#endif
#ifndef GL_MODULATE_ADD_ATI
#define GL_MODULATE_ADD_ATI 0x8744
#endif

namespace ffgl {
namespace detail {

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

extern RealGl driver;  // reached through Real(), but for a batch's own draw

template <typename F>
bool Resolve(ProcLookup lookup, const char* name, F* function) {
    *function = reinterpret_cast<F>(lookup(name));
    return *function != nullptr;
}

constexpr int kMaxContexts = 4;
constexpr int kTextureUnits = 4;     // units 1 and up take s and t only, without a texture matrix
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
// A batch of quads and quad strips: six indices a quad, at most three a vertex (a strip's).
constexpr int kBatchIndices = 3 * kBatchVertices;

using Matrix = float[16];  // column-major, as GL keeps it

// Capabilities this layer knows; the first group is passed to the real GL, FOG and TEXTURE_2D
// are done in the shader, the rest are remembered only (the show switches them off).
struct Capability {
    GLenum cap;
    bool real;
};
inline constexpr Capability kCapabilities[] = {
    {GL_BLEND, true},           {GL_DEPTH_TEST, true},          {GL_CULL_FACE, true},
    {GL_SCISSOR_TEST, true},    {GL_POLYGON_OFFSET_FILL, true}, {GL_DITHER, true},
    {GL_STENCIL_TEST, true},    {GL_TEXTURE_2D, false},         {GL_FOG, false},
    {GL_LIGHTING, false},       {GL_ALPHA_TEST, false},         {GL_COLOR_MATERIAL, false},
    {GL_LIGHT0, false},         {GL_TEXTURE_GEN_S, false},      {GL_TEXTURE_GEN_T, false},
    {GL_COLOR_LOGIC_OP, false}, {GL_TEXTURE_1D, false},         {GL_NORMALIZE, false},
    {GL_LINE_SMOOTH, false},    {GL_POINT_SMOOTH, false},
};
constexpr int kCapabilityCount = sizeof(kCapabilities) / sizeof(kCapabilities[0]);

constexpr int CapabilityBit(GLenum cap) {
    for (int i = 0; i < kCapabilityCount; ++i)
        if (kCapabilities[i].cap == cap) return i;
    return -1;
}
constexpr uint32_t kTexture2DBit = 1u << CapabilityBit(GL_TEXTURE_2D);
constexpr uint32_t kFogBit = 1u << CapabilityBit(GL_FOG);

// The texture environment: GL's modulation of the colour by the texture, or the combiner's
// function of its sources, each taken as the operand named ([0] colour, [1] alpha).
struct TextureEnv {
    GLenum mode = GL_MODULATE;  // or GL_COMBINE
    GLenum function[2] = {GL_MODULATE, GL_MODULATE};
    GLenum source[2][3] = {{GL_TEXTURE, GL_PREVIOUS, GL_CONSTANT},
                           {GL_TEXTURE, GL_PREVIOUS, GL_CONSTANT}};
    GLenum operand[2][3] = {{GL_SRC_COLOR, GL_SRC_COLOR, GL_SRC_ALPHA},
                            {GL_SRC_ALPHA, GL_SRC_ALPHA, GL_SRC_ALPHA}};
    float colour[4] = {0, 0, 0, 0};  // GL_CONSTANT
};

// What glPushAttrib saves: the server state of a context apart from matrices and objects.
struct Attributes {
    uint32_t enabled = 1u << 5;  // bit per kCapabilities entry; dithering starts on
    GLenum blendSource = GL_ONE, blendDestination = GL_ZERO;
    GLenum blendEquation = GL_FUNC_ADD;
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
    // Texturing, unit by unit: unit 0's GL_TEXTURE_2D is its capability bit, the other units'
    // are bits of unitsTextured.
    int activeUnit = 0;                   // glActiveTexture's, counted from 0
    GLuint textures[kTextureUnits] = {};  // bound to each unit's GL_TEXTURE_2D
    TextureEnv envs[kTextureUnits];
    uint32_t unitsTextured = 0;                  // bit per unit from 1
    float unitTexCoords[kTextureUnits][2] = {};  // s and t of units 1 and up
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
    GLbitfield attribMasks[kAttribDepth];  // the groups each push named
    int attribDepth = 0;
    ClientState client;
    ClientState clientStack[kAttribDepth];
    GLbitfield clientMasks[kAttribDepth];
    int clientDepth = 0;
    MatrixStack modelview, projection, texture;
    GLuint framebuffer = 0;
    GLenum error = GL_NO_ERROR;
};

// The state last issued to the real GL, so that a draw sends only what changed.
struct Applied {
    bool valid = false;
    uint32_t realEnabled = 0;
    GLenum blendSource = 0, blendDestination = 0, blendEquation = 0, depthFunc = 0, cullMode = 0,
           frontFace = 0;
    GLboolean depthMask = 2;
    GLboolean colourMask[4] = {2, 2, 2, 2};
    float offsetFactor = -1e30f, offsetUnits = -1e30f;
    GLint viewport[4] = {-1, -1, -1, -1};
    GLint scissor[4] = {-1, -1, -1, -1};
    float clearColour[4] = {-1, -1, -1, -1};
    float clearDepth = -1;
    GLuint framebuffer = ~0u;
    GLuint texture = ~0u;                     // on the real unit 0
    GLuint unitTextures[kTextureUnits] = {};  // on the real units 1 and up
    GLint packAlignment = 0, unpackAlignment = 0, unpackRowLength = -1, unpackSkipRows = -1,
          unpackSkipPixels = -1;
};

// One vertex as the layer keeps it; the real GL is given only the parts a draw needs
// (PackedLayout).
struct Vertex {
    float position[4];
    float colour[4];
    float texCoord[4];
};
// The texture coordinates of units 1 and up for a vertex, in a buffer of their own: only a draw
// that textures from more than one unit sends them.
struct UnitCoords {
    float st[kTextureUnits - 1][2];
};

// The parts of the vertices a draw hands to the real GL, packed one vertex after another: the
// position's w and the texture coordinate only where they carry something (w is nearly always
// 1, a texture coordinate's r and q are 0 and 1, and an untextured program reads none). A
// browser copies every byte of a draw's vertices to its GPU process, so what the program would
// have read anyway as the attribute's default is left out.
struct PackedLayout {
    int positionSize = 4;  // 3: w is 1
    int texCoordSize = 4;  // 0: not read; 2: r and q are 0 and 1
    int Floats() const { return positionSize + 4 + texCoordSize; }
    bool operator==(const PackedLayout& o) const {
        return positionSize == o.positionSize && texCoordSize == o.texCoordSize;
    }
};

// What the layer keeps of a texture beyond the real GL's own: the mipmap request, and the border
// (WebGL has none), drawn in the shader from the texture's size.
struct TextureRecord {
    bool mipmapped = false;
    GLint wrap[2] = {GL_REPEAT, GL_REPEAT};
    float border[4] = {0, 0, 0, 0};
    int width = 0, height = 0;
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
          sampler = -1, envColour = -1;
    // units 1 and up: their constant colours, and for every unit its border and size
    GLint unitEnvColour[kTextureUnits] = {-1, -1, -1, -1};
    GLint unitBorder[kTextureUnits] = {-1, -1, -1, -1}, unitSize[kTextureUnits] = {-1, -1, -1, -1};
    bool sent = false;  // the values below are the program's
    float mvpSent[16], modelviewSent[16], textureSent[16], fogParametersSent[4], fogColourSent[4],
        envColourSent[4];
};
// A program for one setting of the texture combiners (its constant colour aside), built the
// first time a draw needs it: the show uses a few.
struct CombinerShader {
    TextureEnv envs[kTextureUnits];  // each unit's setting, its colour unused
    int units = 1;                   // the units textured, from 0
    uint32_t borders = 0;            // bit per unit whose texture clamps to its border
    int texturing = kTextured, fogMode = 0;
    Shader shader;
};
constexpr int kCombinerShaders = 16;
inline int VariantOf(int texturing, int fogMode) {
    return texturing * kFogModes + fogMode;
}

struct Layer {
    bool ready = false;
    Context contexts[kMaxContexts];
    Context* c = &contexts[0];
    Applied applied;
    Shader shaders[kShaderVariants];
    CombinerShader combiners[kCombinerShaders];
    int combinerCount = 0;
    // the variant in use on the real GL (kShaderVariants + i: combiners[i]), -1 when unknown
    int program = -1;
    GLuint vertexBuffer = 0, quadIndexBuffer = 0, unitBuffer = 0;
    // the primitive being built between Begin and End
    bool inBegin = false;
    GLenum mode = GL_TRIANGLES;
    std::vector<Vertex> vertices;        // capacity kMaxVertices, reserved once
    std::vector<UnitCoords> unitCoords;  // the same vertices' coordinates of units 1 and up
    int count = 0;
    // primitives gathered under the state last applied to the real GL, not drawn yet
    std::vector<Vertex> batch;  // capacity kBatchVertices, reserved once
    int batchCount = 0;
    GLenum batchMode = GL_TRIANGLES;  // GL_QUADS, GL_TRIANGLES, GL_LINES, GL_POINTS or a strip
    // A GL_QUADS batch's triangles, kept as it is gathered; drawn from (and sent) only when a
    // quad strip joined it, whose quads share their vertices: otherwise the quad index block
    // holds the same.
    std::vector<uint16_t> batchIndices;  // capacity kBatchIndices, reserved once
    int batchIndexCount = 0;
    bool batchHasStrip = false;
    GLuint batchIndexBuffer = 0;
    std::vector<float> packed;  // the vertices as sent (kMaxVertices of the largest layout)
    PackedLayout layout;        // the attribute pointers' layout on the real GL
    bool layoutKnown = false;
    std::vector<TextureRecord> textureRecords;  // texture name -> what the layer keeps of it
    std::vector<std::vector<ListOp>> lists;     // list name -> its calls; 0 unused
    GLuint recording = 0;                       // the list being compiled, 0 when none
    bool executeWhileRecording = false;
    GLuint listBase = 0;
    std::vector<uint8_t> readScratch;  // RGBA rows read back before packing them as asked
    const char* renderer = "";
    Counts counts;
    GLuint fragmentQuery = 0;  // counts each draw's fragments when not 0
    ProcLookup lookup = nullptr;
};

extern Layer L;  // the one layer over the one real context

// --- drawing (drawing.cpp)
void DrawBatch();  // draws the batch waiting, under the state it was gathered in
// The real GL for everything but a batch's own draw: a batch still waiting is drawn first, under
// the state it was gathered in, before anything changes that state or reads what it covers.
inline RealGl& Real() {
    if (L.batchCount > 0) DrawBatch();
    return driver;
}
// A vertex of the primitive being built, with the current colour and texture coordinate.
void EmitVertex(float x, float y, float z, float w);
void SetColour(float r, float g, float b, float a);
void SetTexCoord(float s, float t);

// --- state (state.cpp)
void SetError(GLenum error);  // the context's first error since it was last read
// Bring the real GL to the context's state: its framebuffer, texture, unpacking, and
// everything a clear or a draw depends on.
void SyncFramebuffer();
void SyncTexture();          // the active unit's texture, for uploads and parameters
void SyncTexture(int unit);  // that unit's, on the real unit 0
void SyncUnpack();
void SyncState();

// --- matrices (matrices.cpp)
void Identity(float* m);
void Multiply(float* m, const float* n);  // m := m * n
MatrixStack& CurrentStack();              // the one glMatrixMode chose
inline float* Top(MatrixStack& stack) {
    return stack.levels[stack.depth];
}
float* CurrentMatrix();

// --- textures (textures.cpp)
TextureRecord* RecordOf(GLuint texture);  // null for 0
// How many units a draw textures from, counted from 0 (0: untextured); bits of the units whose
// texture clamps to its border.
int UnitsTextured(uint32_t* borders);
void SyncUnits(int units);  // binds units 1 and up on the real GL

// --- shaders (shaders.cpp)
bool BuildShaders();  // every variant in the current real context; false when one fails
void DeleteShaders();
// After other drawing on the real GL: no program in use is known, nor any uniform value.
void ForgetPrograms();
// Puts the variant for this draw's state in use and gives it the state's values: `units`
// textured from unit 0, `borders` of them clamped to their border.
void UseVariant(int units, uint32_t borders);

// --- display lists (display_lists.cpp)
bool Recording();
// Records a call; true when the caller must not also execute it.
bool Record(ListOpKind kind, GLenum e1 = 0, GLenum e2 = 0, float a = 0, float b = 0, float c = 0,
            float d = 0);

}  // namespace detail
}  // namespace ffgl
