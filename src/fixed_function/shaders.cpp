// The programs that stand in for the fixed-function pipeline: one per texturing and fog mode,
// and one per setting of the texture combiners a draw has used, each given only the uniform
// values that changed.
#include <cstdio>
#include <cstring>

#include "fixed_function/fixed_function_internal.h"

namespace ffgl {
namespace detail {
namespace {

// Both stages are compiled once per variant, after "#define TEXTURED 0|1|2" (none, affine,
// projective) and "#define FOG_MODE 0..3" (none, linear, exponential, squared exponential); a
// combiner's program also has "#define COMBINER" and its colour and alpha as expressions of
// the colour (vColour), the texture (t) and the constant (uEnvColour).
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
#ifdef COMBINER
uniform vec4 uEnvColour;
#endif
void main() {
    vec4 c = vColour;
#ifdef COMBINER
#if TEXTURED == 2
    vec4 t = texture2DProj(uSampler, vTexCoord);
#else
    vec4 t = texture2D(uSampler, vTexCoord);
#endif
    c = clamp(vec4(COMBINED_RGB, COMBINED_ALPHA), 0.0, 1.0);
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
    const char* parts[2] = {defines, source};
    Real().ShaderSource(shader, 2, parts, nullptr);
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
    return true;
}

bool BuildShader(int texturing, int fogMode) {
    char defines[64];
    std::snprintf(defines, sizeof defines, "#define TEXTURED %d\n#define FOG_MODE %d\n", texturing,
                  fogMode);
    return BuildProgram(&L.shaders[VariantOf(texturing, fogMode)], defines,
                        texturing != kUntextured);
}

// One of the combiner's arguments as GLSL: its source taken as its operand, a vec3 for the
// colour and a float for alpha.
void WriteArgument(GLenum source, GLenum operand, bool alpha, char* out, size_t size) {
    const char* from = source == GL_TEXTURE    ? "t"
                       : source == GL_CONSTANT ? "uEnvColour"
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

// The combiner's function of its three arguments as GLSL, after "#define COMBINED_RGB " or
// "#define COMBINED_ALPHA ".
void WriteCombined(const TextureEnv& env, int part, char* out, size_t size) {
    char a[3][32];
    for (int i = 0; i < 3; ++i)
        WriteArgument(env.source[part][i], env.operand[part][i], part == 1, a[i], sizeof a[i]);
    const char* name = part == 0 ? "COMBINED_RGB" : "COMBINED_ALPHA";
    switch (env.function[part]) {
        case GL_REPLACE:
            std::snprintf(out, size, "#define %s (%s)\n", name, a[0]);
            break;
        case GL_ADD:
            std::snprintf(out, size, "#define %s (%s + %s)\n", name, a[0], a[1]);
            break;
        case GL_ADD_SIGNED:
            std::snprintf(out, size, "#define %s (%s + %s - 0.5)\n", name, a[0], a[1]);
            break;
        case GL_SUBTRACT:
            std::snprintf(out, size, "#define %s (%s - %s)\n", name, a[0], a[1]);
            break;
        case GL_INTERPOLATE:
            std::snprintf(out, size, "#define %s (%s * %s + %s * (1.0 - %s))\n", name, a[0], a[2],
                          a[1], a[2]);
            break;
        default:  // GL_MODULATE
            std::snprintf(out, size, "#define %s (%s * %s)\n", name, a[0], a[1]);
            break;
    }
}

bool SameSetting(const TextureEnv& a, const TextureEnv& b) {
    return a.mode == b.mode && std::memcmp(a.function, b.function, sizeof a.function) == 0 &&
           std::memcmp(a.source, b.source, sizeof a.source) == 0 &&
           std::memcmp(a.operand, b.operand, sizeof a.operand) == 0;
}

// The variant of the combiners' current setting, built now if no draw has used it yet; -1 when
// it cannot be built or no room is left, and the draw modulates.
int CombinerVariant(const TextureEnv& env, int texturing, int fogMode) {
    for (int i = 0; i < L.combinerCount; ++i) {
        const CombinerShader& c = L.combiners[i];
        if (c.texturing == texturing && c.fogMode == fogMode && SameSetting(c.env, env))
            return kShaderVariants + i;
    }
    if (L.combinerCount == kCombinerShaders) {
        SetError(GL_OUT_OF_MEMORY);
        return -1;
    }
    char defines[512], rgb[200], alpha[200];
    WriteCombined(env, 0, rgb, sizeof rgb);
    WriteCombined(env, 1, alpha, sizeof alpha);
    std::snprintf(defines, sizeof defines,
                  "#define TEXTURED %d\n#define FOG_MODE %d\n"
                  "#define COMBINER\n%s%s",
                  texturing, fogMode, rgb, alpha);
    CombinerShader& c = L.combiners[L.combinerCount];
    L.program = -1;  // building it puts it in use
    if (!BuildProgram(&c.shader, defines, true)) {
        if (c.shader.program) Real().DeleteProgram(c.shader.program);
        c.shader = Shader{};
        SetError(GL_INVALID_OPERATION);
        return -1;
    }
    c.env = env;
    c.texturing = texturing;
    c.fogMode = fogMode;
    return kShaderVariants + L.combinerCount++;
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
void UseVariant(bool textured) {
    const Attributes& a = L.c->a;
    int fogMode = 0;
    if (a.enabled & kFogBit) fogMode = a.fogMode == GL_LINEAR ? 1 : a.fogMode == GL_EXP ? 2 : 3;
    const float* textureMatrix = Top(L.c->texture);
    // Coordinates are given with q = 1 (glTexCoord2*); only such a row changes it.
    const bool projective = textureMatrix[3] != 0 || textureMatrix[7] != 0 ||
                            textureMatrix[11] != 0 || textureMatrix[15] != 1;
    const int texturing = !textured ? kUntextured : projective ? kProjective : kTextured;
    int variant = VariantOf(texturing, fogMode);
    const bool combined = textured && a.env.mode == GL_COMBINE;
    if (combined) {
        const int own = CombinerVariant(a.env, texturing, fogMode);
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
    if (variant >= kShaderVariants) SendVector(s.envColour, s.envColourSent, a.env.colour, s.sent);
    s.sent = true;
}

}  // namespace detail
}  // namespace ffgl
