// The programs that stand in for the fixed-function pipeline: one per texturing and fog mode,
// and one per setting of the texture combiners a draw has used, each given only the uniform
// values that changed.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "fixed_function/fixed_function_internal.h"

namespace ffgl {
namespace detail {
namespace {

// Both stages are compiled once per variant, after "#define TEXTURED 0|1|2" (none, affine,
// projective) and "#define FOG_MODE 0..3" (none, linear, exponential, squared exponential). A
// combiner's program also has "#define COMBINER", unit 0's colour and alpha as expressions
// (COMBINED_RGB, COMBINED_ALPHA) of the colour (vColour), the texture (t) and the constant
// (uEnvColour), unit 0's border step (UNIT0_BORDER) and the declarations and steps of units 1
// and up (VERTEX_UNITS, VERTEX_UNIT_STEPS, FRAGMENT_UNITS, FRAGMENT_UNIT_STEPS).
// What the two stages declare alike: the precision and what the vertex stage hands on.
const char* const kStageLinks = R"(
#ifdef GL_ES
precision highp float;
#endif
varying vec4 vColour;
#if TEXTURED == 2
varying vec3 vTexCoord;
#elif TEXTURED
varying vec2 vTexCoord;
#endif
#if FOG_MODE
varying float vFogDistance;
#endif
)";

const char* const kVertexShader = R"(
attribute vec4 aPosition;
attribute vec4 aColour;
attribute vec4 aTexCoord;
uniform mat4 uMvp;
#if TEXTURED
uniform mat4 uTextureMatrix;
#endif
#if FOG_MODE
uniform mat4 uModelview;
#endif
#ifdef COMBINER
VERTEX_UNITS
#endif
void main() {
    gl_Position = uMvp * aPosition;
    vColour = clamp(aColour, 0.0, 1.0);
#ifdef COMBINER
    VERTEX_UNIT_STEPS
#endif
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
#if TEXTURED
uniform sampler2D uSampler;
#endif
#if FOG_MODE
uniform vec4 uFogParameters;
uniform vec4 uFogColour;
#endif
#ifdef COMBINER
uniform vec4 uEnvColour, uBorder0, uSize0;
FRAGMENT_UNITS
// A texture clamped to its border colour under linear filtering: the edge texels fade into the
// border over the half texel either side of the edge.
vec4 Bordered(vec4 edge, vec2 st, vec4 size, vec4 border) {
    vec2 inside = clamp(min(st, 1.0 - st) * size.xy + 0.5, 0.0, 1.0);
    return mix(border, edge, inside.x * inside.y);
}
#endif
void main() {
    vec4 c = vColour;
#ifdef COMBINER
#if TEXTURED == 2
    vec4 t = texture2DProj(uSampler, vTexCoord);
#else
    vec4 t = texture2D(uSampler, vTexCoord);
#endif
    UNIT0_BORDER
    c = clamp(vec4(COMBINED_RGB, COMBINED_ALPHA), 0.0, 1.0);
    FRAGMENT_UNIT_STEPS
#elif TEXTURED == 2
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

bool ShaderCompiles(GLuint shader) {
    GLint ok = 0;
    Real().GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    return ok != 0;
}

GLuint CompileShader(GLenum kind, const char* defines, const char* source) {
    const GLuint shader = Real().CreateShader(kind);
    const char* parts[3] = {defines, kStageLinks, source};
    Real().ShaderSource(shader, 3, parts, nullptr);
    Real().CompileShader(shader);
    if (!ShaderCompiles(shader)) {
        Real().DeleteShader(shader);
        return 0;
    }
    return shader;
}

// Compiles and links `s` from the stages after `defines`.
bool BuildProgram(Shader* shader, const char* defines, bool textured) {
    const GLuint vertex = CompileShader(GL_VERTEX_SHADER, defines, kVertexShader);
    const GLuint fragment = CompileShader(GL_FRAGMENT_SHADER, defines, kFragmentShader);
    if (!vertex || !fragment) {
        if (vertex) Real().DeleteShader(vertex);
        if (fragment) Real().DeleteShader(fragment);
        return false;
    }
    Shader& s = *shader;
    s = Shader{};
    s.program = Real().CreateProgram();
    Real().AttachShader(s.program, vertex);
    Real().AttachShader(s.program, fragment);
    Real().BindAttribLocation(s.program, 0, "aPosition");
    Real().BindAttribLocation(s.program, 1, "aColour");
    Real().BindAttribLocation(s.program, 2, "aTexCoord");
    for (int unit = 1; unit < kTextureUnits; ++unit) {
        char name[16];
        std::snprintf(name, sizeof name, "aTexCoord%d", unit);
        Real().BindAttribLocation(s.program, static_cast<GLuint>(2 + unit), name);
    }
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
    s.envColour = Real().GetUniformLocation(s.program, "uEnvColour");
    Real().UseProgram(s.program);
    if (textured) Real().Uniform1i(s.sampler, 0);
    for (int unit = 0; unit < kTextureUnits; ++unit) {
        char name[24];
        std::snprintf(name, sizeof name, "uEnvColour%d", unit);
        if (unit > 0) s.unitEnvColour[unit] = Real().GetUniformLocation(s.program, name);
        std::snprintf(name, sizeof name, "uBorder%d", unit);
        s.unitBorder[unit] = Real().GetUniformLocation(s.program, name);
        std::snprintf(name, sizeof name, "uSize%d", unit);
        s.unitSize[unit] = Real().GetUniformLocation(s.program, name);
        std::snprintf(name, sizeof name, "uSampler%d", unit);
        const GLint sampler = unit > 0 ? Real().GetUniformLocation(s.program, name) : -1;
        if (sampler >= 0) Real().Uniform1i(sampler, unit);
    }
    return true;
}

bool BuildShader(int texturing, int fogMode) {
    char defines[64];
    std::snprintf(defines, sizeof defines, "#define TEXTURED %d\n#define FOG_MODE %d\n", texturing,
                  fogMode);
    return BuildProgram(&L.shaders[VariantOf(texturing, fogMode)], defines,
                        texturing != kUntextured);
}

// Where a unit's combiner reads its sources: its texture, its constant, the colour before it
// (unit 0: the primary colour) and the primary colour.
struct UnitNames {
    char texture[16], constant[24];
    const char* previous;
};

UnitNames NamesOf(int unit) {
    UnitNames names;
    std::snprintf(names.texture, sizeof names.texture, unit == 0 ? "t" : "t%d", unit);
    std::snprintf(names.constant, sizeof names.constant, unit == 0 ? "uEnvColour" : "uEnvColour%d",
                  unit);
    names.previous = unit == 0 ? "vColour" : "c";
    return names;
}

// One of the combiner's arguments as GLSL: its source taken as its operand, a vec3 for the
// colour and a float for alpha.
void WriteArgument(const UnitNames& names, GLenum source, GLenum operand, bool alpha, char* out,
                   size_t size) {
    const char* from = source == GL_TEXTURE    ? names.texture
                       : source == GL_CONSTANT ? names.constant
                       : source == GL_PREVIOUS ? names.previous
                                               : "vColour";
    switch (operand) {
        case GL_SRC_COLOR:
            std::snprintf(out, size, "%s.rgb", from);
            break;
        case GL_ONE_MINUS_SRC_COLOR:
            std::snprintf(out, size, "(1.0 - %s.rgb)", from);
            break;
        case GL_ONE_MINUS_SRC_ALPHA:
            std::snprintf(out, size, alpha ? "(1.0 - %s.a)" : "vec3(1.0 - %s.a)", from);
            break;
        default:  // GL_SRC_ALPHA
            std::snprintf(out, size, alpha ? "%s.a" : "vec3(%s.a)", from);
            break;
    }
}

// The combiner's function of its three arguments (colour: part 0, alpha: part 1) as GLSL. A unit
// that modulates combines as GL_COMBINE's defaults do.
void WriteCombined(const TextureEnv& setting, int unit, int part, char* out, size_t size) {
    const TextureEnv env = setting.mode == GL_COMBINE ? setting : TextureEnv{};
    const UnitNames names = NamesOf(unit);
    char a[3][40];
    for (int i = 0; i < 3; ++i)
        WriteArgument(names, env.source[part][i], env.operand[part][i], part == 1, a[i],
                      sizeof a[i]);
    switch (env.function[part]) {
        case GL_REPLACE:
            std::snprintf(out, size, "(%s)", a[0]);
            break;
        case GL_ADD:
            std::snprintf(out, size, "(%s + %s)", a[0], a[1]);
            break;
        case GL_ADD_SIGNED:
            std::snprintf(out, size, "(%s + %s - 0.5)", a[0], a[1]);
            break;
        case GL_SUBTRACT:
            std::snprintf(out, size, "(%s - %s)", a[0], a[1]);
            break;
        case GL_INTERPOLATE:
            std::snprintf(out, size, "(%s * %s + %s * (1.0 - %s))", a[0], a[2], a[1], a[2]);
            break;
        case GL_MODULATE_ADD_ATI:
            std::snprintf(out, size, "(%s * %s + %s)", a[0], a[2], a[1]);
            break;
        default:  // GL_MODULATE
            std::snprintf(out, size, "(%s * %s)", a[0], a[1]);
            break;
    }
}

// Appends to `out` (of `size`, holding `*used`) as snprintf writes.
__attribute__((format(printf, 4, 5))) void Append(char* out, size_t size, size_t* used,
                                                  const char* format, ...) {
    if (*used >= size) return;
    va_list arguments;
    va_start(arguments, format);
    const int written = std::vsnprintf(out + *used, size - *used, format, arguments);
    va_end(arguments);
    if (written > 0) *used += static_cast<size_t>(written);
}

// The defines of a combiner's program: unit 0's expressions, and each further unit's
// declarations and steps, each on one line.
bool WriteCombinerDefines(const CombinerShader& c, char* out, size_t size) {
    size_t used = 0;
    char rgb[240], alpha[240];
    Append(out, size, &used, "#define TEXTURED %d\n#define FOG_MODE %d\n#define COMBINER\n",
           c.texturing, c.fogMode);
    WriteCombined(c.envs[0], 0, 0, rgb, sizeof rgb);
    WriteCombined(c.envs[0], 0, 1, alpha, sizeof alpha);
    Append(out, size, &used, "#define COMBINED_RGB %s\n#define COMBINED_ALPHA %s\n", rgb, alpha);
    const char* at = c.texturing == kProjective ? "vTexCoord.xy / vTexCoord.z" : "vTexCoord";
    Append(out, size, &used, "#define UNIT0_BORDER %s%s%s\n",
           (c.borders & 1) ? "t = Bordered(t, " : "", (c.borders & 1) ? at : "",
           (c.borders & 1) ? ", uSize0, uBorder0);" : "");
    Append(out, size, &used, "#define VERTEX_UNITS");
    for (int unit = 1; unit < c.units; ++unit)
        Append(out, size, &used, " attribute vec2 aTexCoord%d; varying vec2 vTexCoord%d;", unit,
               unit);
    Append(out, size, &used, "\n#define VERTEX_UNIT_STEPS");
    for (int unit = 1; unit < c.units; ++unit)
        Append(out, size, &used, " vTexCoord%d = aTexCoord%d;", unit, unit);
    Append(out, size, &used, "\n#define FRAGMENT_UNITS");
    for (int unit = 1; unit < c.units; ++unit)
        Append(out, size, &used,
               " uniform sampler2D uSampler%d; varying vec2 vTexCoord%d;"
               " uniform vec4 uEnvColour%d, uBorder%d, uSize%d;",
               unit, unit, unit, unit, unit);
    Append(out, size, &used, "\n#define FRAGMENT_UNIT_STEPS");
    for (int unit = 1; unit < c.units; ++unit) {
        WriteCombined(c.envs[unit], unit, 0, rgb, sizeof rgb);
        WriteCombined(c.envs[unit], unit, 1, alpha, sizeof alpha);
        Append(out, size, &used, " vec4 t%d = texture2D(uSampler%d, vTexCoord%d);", unit, unit,
               unit);
        if (c.borders & (1u << unit))
            Append(out, size, &used, " t%d = Bordered(t%d, vTexCoord%d, uSize%d, uBorder%d);", unit,
                   unit, unit, unit, unit);
        Append(out, size, &used, " c = clamp(vec4(%s, %s), 0.0, 1.0);", rgb, alpha);
    }
    Append(out, size, &used, "\n");
    return used < size;
}

bool SameSetting(const TextureEnv& a, const TextureEnv& b) {
    return a.mode == b.mode && std::memcmp(a.function, b.function, sizeof a.function) == 0 &&
           std::memcmp(a.source, b.source, sizeof a.source) == 0 &&
           std::memcmp(a.operand, b.operand, sizeof a.operand) == 0;
}

bool SameCombiner(const CombinerShader& c, const TextureEnv* envs, int units, uint32_t borders,
                  int texturing, int fogMode) {
    if (c.units != units || c.borders != borders || c.texturing != texturing ||
        c.fogMode != fogMode)
        return false;
    for (int unit = 0; unit < units; ++unit)
        if (!SameSetting(c.envs[unit], envs[unit])) return false;
    return true;
}

// The variant of the combiners' current setting over `units` units, built now if no draw has
// used it yet; -1 when it cannot be built or no room is left, and the draw modulates.
int CombinerVariant(const TextureEnv* envs, int units, uint32_t borders, int texturing,
                    int fogMode) {
    for (int i = 0; i < L.combinerCount; ++i)
        if (SameCombiner(L.combiners[i], envs, units, borders, texturing, fogMode))
            return kShaderVariants + i;
    if (L.combinerCount == kCombinerShaders) {
        SetError(GL_OUT_OF_MEMORY);
        return -1;
    }
    CombinerShader& c = L.combiners[L.combinerCount];
    std::copy(envs, envs + units, c.envs);
    c.units = units;
    c.borders = borders;
    c.texturing = texturing;
    c.fogMode = fogMode;
    char defines[4096];
    L.program = -1;  // building it puts it in use
    if (!WriteCombinerDefines(c, defines, sizeof defines) ||
        !BuildProgram(&c.shader, defines, true)) {
        if (c.shader.program) Real().DeleteProgram(c.shader.program);
        c = CombinerShader{};
        SetError(GL_INVALID_OPERATION);
        return -1;
    }
    return kShaderVariants + L.combinerCount++;
}

// Units 1 and up and the borders change with every multitextured draw, which is rare: their
// values go with each one.
void SendUnits(const Shader& s, int units, uint32_t borders) {
    const Attributes& a = L.c->a;
    for (int unit = 0; unit < units; ++unit) {
        if (unit > 0) {
            Real().Uniform4fv(s.unitEnvColour[unit], 1, a.envs[unit].colour);
            ++L.counts.uniformCalls;
        }
        if (!(borders & (1u << unit))) continue;
        const TextureRecord* record = RecordOf(a.textures[unit]);
        const float size[4] = {static_cast<float>(record->width),
                               static_cast<float>(record->height), 0, 0};
        Real().Uniform4fv(s.unitBorder[unit], 1, record->border);
        Real().Uniform4fv(s.unitSize[unit], 1, size);
        L.counts.uniformCalls += 2;
    }
}

}  // namespace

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
    for (int i = 0; i < L.combinerCount; ++i) {
        Real().DeleteProgram(L.combiners[i].shader.program);
        L.combiners[i] = CombinerShader{};
    }
    L.combinerCount = 0;
    L.program = -1;
}

// After other drawing on the real GL: no program in use is known, nor any uniform value.
void ForgetPrograms() {
    L.program = -1;
    for (Shader& s : L.shaders) s.sent = false;
    for (CombinerShader& c : L.combiners) c.shader.sent = false;
}

// Puts the variant for this draw's state in use and gives it the state's values.
void UseVariant(int units, uint32_t borders) {
    const bool textured = units > 0;
    const Attributes& a = L.c->a;
    int fogMode = 0;
    if (a.enabled & kFogBit) fogMode = a.fogMode == GL_LINEAR ? 1 : a.fogMode == GL_EXP ? 2 : 3;
    const float* textureMatrix = Top(L.c->texture);
    // Coordinates are given with q = 1 (glTexCoord2*); only such a row changes it.
    const bool projective = textureMatrix[3] != 0 || textureMatrix[7] != 0 ||
                            textureMatrix[11] != 0 || textureMatrix[15] != 1;
    const int texturing = !textured ? kUntextured : projective ? kProjective : kTextured;
    int variant = VariantOf(texturing, fogMode);
    if (units > 1 || borders || (textured && a.envs[0].mode == GL_COMBINE)) {
        const int own = CombinerVariant(a.envs, units, borders, texturing, fogMode);
        if (own >= 0) variant = own;
    }
    Shader& s = variant < kShaderVariants ? L.shaders[variant]
                                          : L.combiners[variant - kShaderVariants].shader;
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
    if (variant >= kShaderVariants) {
        SendVector(s.envColour, s.envColourSent, a.envs[0].colour, s.sent);
        SendUnits(s, units, borders);
    }
    s.sent = true;
}

}  // namespace detail
}  // namespace ffgl
