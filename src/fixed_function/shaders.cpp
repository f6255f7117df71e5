// The programs that stand in for the fixed-function pipeline: one per texturing and fog mode,
// each given only the uniform values that changed.
#include <cstdio>
#include <cstring>

#include "fixed_function/fixed_function_internal.h"

namespace ffgl {
namespace detail {
namespace {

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
    L.program = -1;
}

// After other drawing on the real GL: no program in use is known, nor any uniform value.
void ForgetPrograms() {
    L.program = -1;
    for (Shader& s : L.shaders) s.sent = false;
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

}  // namespace detail
}  // namespace ffgl
