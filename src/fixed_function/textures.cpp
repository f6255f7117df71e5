// Textures, their uploads and copies, the read-back of pixels in the formats asked for, and the
// texture environment.
#include <algorithm>

#include "fixed_function/fixed_function_internal.h"

namespace ffgl {
namespace detail {
namespace {

GLuint BoundTexture() {
    return L.c->a.textures[L.c->a.activeUnit];
}

void GenerateMipmapIfAsked(GLuint texture) {
    const TextureRecord* record = RecordOf(texture);
    if (record && record->mipmapped) Real().GenerateMipmap(GL_TEXTURE_2D);
}

bool Textured(const Attributes& a, int unit) {
    const bool on = unit == 0 ? (a.enabled & kTexture2DBit) != 0 : (a.unitsTextured >> unit) & 1;
    return on && a.textures[unit] != 0;
}

}  // namespace

TextureRecord* RecordOf(GLuint texture) {
    if (texture == 0) return nullptr;
    if (texture >= L.textureRecords.size()) L.textureRecords.resize(texture + 1);
    return &L.textureRecords[texture];
}

int UnitsTextured(uint32_t* borders) {
    const Attributes& a = L.c->a;
    *borders = 0;
    int units = 0;
    while (units < kTextureUnits && Textured(a, units)) {
        const TextureRecord* record = RecordOf(a.textures[units]);
        if (record->wrap[0] == GL_CLAMP_TO_BORDER || record->wrap[1] == GL_CLAMP_TO_BORDER)
            *borders |= 1u << units;
        ++units;
    }
    return units;
}

void SyncUnits(int units) {
    Applied& p = L.applied;
    for (int unit = 1; unit < units; ++unit) {
        const GLuint texture = L.c->a.textures[unit];
        if (p.unitTextures[unit] == texture) continue;
        Real().ActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
        Real().BindTexture(GL_TEXTURE_2D, texture);
        Real().ActiveTexture(GL_TEXTURE0);
        p.unitTextures[unit] = texture;
        ++L.counts.textureBinds;
    }
}

}  // namespace detail

using namespace detail;

// --- textures

void GenTextures(GLsizei n, GLuint* textures) {
    Real().GenTextures(n, textures);
    for (GLsizei i = 0; i < n; ++i)
        if (TextureRecord* record = RecordOf(textures[i])) *record = TextureRecord{};
}
void DeleteTextures(GLsizei n, const GLuint* textures) {
    for (GLsizei i = 0; i < n; ++i) {
        if (TextureRecord* record = RecordOf(textures[i])) *record = TextureRecord{};
        for (Context& c : L.contexts)
            for (GLuint& bound : c.a.textures)
                if (bound == textures[i]) bound = 0;
    }
    Real().DeleteTextures(n, textures);
    L.applied.texture = ~0u;
    for (GLuint& bound : L.applied.unitTextures) bound = ~0u;
}
void BindTexture(GLenum target, GLuint texture) {
    if (Record(ListOpKind::BindTexture, target, texture)) return;
    if (target == GL_TEXTURE_2D) L.c->a.textures[L.c->a.activeUnit] = texture;
}
void TexParameteri(GLenum target, GLenum name, GLint value) {
    if (target != GL_TEXTURE_2D) return;
    TextureRecord* record = RecordOf(BoundTexture());
    if (name == GL_GENERATE_MIPMAP) {
        if (record) record->mipmapped = value != 0;
        return;
    }
    if (name == GL_TEXTURE_WRAP_S || name == GL_TEXTURE_WRAP_T) {
        if (record) record->wrap[name == GL_TEXTURE_WRAP_T] = value;
        // The border is drawn in the shader; the real GL clamps to the edge beneath it.
        if (value == GL_CLAMP_TO_BORDER) value = GL_CLAMP_TO_EDGE;
    }
    SyncTexture();
    Real().TexParameteri(target, name, value);
}
void TexParameterf(GLenum target, GLenum name, GLfloat value) {
    TexParameteri(target, name, static_cast<GLint>(value));
}
void TexParameterfv(GLenum target, GLenum name, const GLfloat* values) {
    if (target != GL_TEXTURE_2D) return SetError(GL_INVALID_ENUM);
    if (name != GL_TEXTURE_BORDER_COLOR) return TexParameterf(target, name, values[0]);
    if (TextureRecord* record = RecordOf(BoundTexture()))
        for (int i = 0; i < 4; ++i) record->border[i] = std::clamp(values[i], 0.0f, 1.0f);
}
void GetTexParameteriv(GLenum target, GLenum name, GLint* values) {
    const TextureRecord* record = RecordOf(BoundTexture());
    if (target != GL_TEXTURE_2D || !record) return SetError(GL_INVALID_OPERATION);
    if (name == GL_TEXTURE_WRAP_S || name == GL_TEXTURE_WRAP_T) {
        *values = record->wrap[name == GL_TEXTURE_WRAP_T];
    } else if (name == GL_GENERATE_MIPMAP) {
        *values = record->mipmapped;
    } else {
        SetError(GL_INVALID_ENUM);
    }
}
void GetTexParameterfv(GLenum target, GLenum name, GLfloat* values) {
    const TextureRecord* record = RecordOf(BoundTexture());
    if (target != GL_TEXTURE_2D || !record) return SetError(GL_INVALID_OPERATION);
    if (name != GL_TEXTURE_BORDER_COLOR) {
        GLint value = 0;
        GetTexParameteriv(target, name, &value);
        *values = static_cast<GLfloat>(value);
        return;
    }
    for (int i = 0; i < 4; ++i) values[i] = record->border[i];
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
    if (TextureRecord* record = RecordOf(BoundTexture()); record && level == 0)
        record->width = width, record->height = height;
    if (level == 0) GenerateMipmapIfAsked(BoundTexture());
}

void TexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height,
                   GLenum format, GLenum type, const void* pixels) {
    SyncTexture();
    SyncUnpack();
    ++L.counts.textureUploads;
    Real().TexSubImage2D(target, level, x, y, width, height, format, type, pixels);
    if (level == 0) GenerateMipmapIfAsked(BoundTexture());
}

void CopyTexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLint sourceX, GLint sourceY,
                       GLsizei width, GLsizei height) {
    SyncFramebuffer();
    SyncTexture();
    ++L.counts.textureUploads;
    Real().CopyTexSubImage2D(target, level, x, y, sourceX, sourceY, width, height);
    if (level == 0) GenerateMipmapIfAsked(BoundTexture());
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
// --- the texture environment

namespace {
bool IsCombinerFunction(GLenum function) {
    switch (function) {
        case GL_REPLACE:
        case GL_MODULATE:
        case GL_ADD:
        case GL_ADD_SIGNED:
        case GL_INTERPOLATE:
        case GL_SUBTRACT:
        case GL_MODULATE_ADD_ATI:
            return true;
        default:
            return false;
    }
}
bool IsCombinerSource(GLenum source) {
    return source == GL_TEXTURE || source == GL_CONSTANT || source == GL_PRIMARY_COLOR ||
           source == GL_PREVIOUS;
}
bool IsCombinerOperand(GLenum operand, bool alpha) {
    return operand == GL_SRC_ALPHA || operand == GL_ONE_MINUS_SRC_ALPHA ||
           (!alpha && (operand == GL_SRC_COLOR || operand == GL_ONE_MINUS_SRC_COLOR));
}
}  // namespace

// Modulation and the combiners (scale 1), on the active unit; any other setting is an error and
// leaves the environment as it was.
void TexEnvi(GLenum target, GLenum name, GLint value) {
    if (target != GL_TEXTURE_ENV) return SetError(GL_INVALID_ENUM);
    TextureEnv& env = L.c->a.envs[L.c->a.activeUnit];
    const GLenum v = static_cast<GLenum>(value);
    if (name == GL_TEXTURE_ENV_MODE) {
        if (v != GL_MODULATE && v != GL_COMBINE) return SetError(GL_INVALID_ENUM);
        env.mode = v;
    } else if (name == GL_COMBINE_RGB || name == GL_COMBINE_ALPHA) {
        const int part = name == GL_COMBINE_ALPHA;
        if (!IsCombinerFunction(v)) return SetError(GL_INVALID_ENUM);
        env.function[part] = v;
    } else if ((name >= GL_SOURCE0_RGB && name <= GL_SOURCE2_RGB) ||
               (name >= GL_SOURCE0_ALPHA && name <= GL_SOURCE2_ALPHA)) {
        const int part = name >= GL_SOURCE0_ALPHA;
        if (!IsCombinerSource(v)) return SetError(GL_INVALID_ENUM);
        env.source[part][name - (part ? GL_SOURCE0_ALPHA : GL_SOURCE0_RGB)] = v;
    } else if ((name >= GL_OPERAND0_RGB && name <= GL_OPERAND2_RGB) ||
               (name >= GL_OPERAND0_ALPHA && name <= GL_OPERAND2_ALPHA)) {
        const int part = name >= GL_OPERAND0_ALPHA;
        if (!IsCombinerOperand(v, part == 1)) return SetError(GL_INVALID_ENUM);
        env.operand[part][name - (part ? GL_OPERAND0_ALPHA : GL_OPERAND0_RGB)] = v;
    } else if (name == GL_RGB_SCALE || name == GL_ALPHA_SCALE) {
        if (value != 1) SetError(GL_INVALID_VALUE);
    } else {
        SetError(GL_INVALID_ENUM);
    }
}
void TexEnvfv(GLenum target, GLenum name, const GLfloat* values) {
    if (target != GL_TEXTURE_ENV || name != GL_TEXTURE_ENV_COLOR)
        return TexEnvi(target, name, static_cast<GLint>(values[0]));
    TextureEnv& env = L.c->a.envs[L.c->a.activeUnit];
    for (int i = 0; i < 4; ++i) env.colour[i] = std::clamp(values[i], 0.0f, 1.0f);
}

// --- texture units

void ActiveTexture(GLenum unit) {
    const GLenum index = unit - GL_TEXTURE0;
    if (index >= static_cast<GLenum>(kTextureUnits)) return SetError(GL_INVALID_ENUM);
    L.c->a.activeUnit = static_cast<int>(index);
}
void MultiTexCoord2f(GLenum unit, GLfloat s, GLfloat t) {
    const GLenum index = unit - GL_TEXTURE0;
    if (index >= static_cast<GLenum>(kTextureUnits)) return SetError(GL_INVALID_ENUM);
    if (index == 0) return SetTexCoord(s, t);
    L.c->a.unitTexCoords[index][0] = s, L.c->a.unitTexCoords[index][1] = t;
}
void MultiTexCoord2fv(GLenum unit, const GLfloat* st) {
    MultiTexCoord2f(unit, st[0], st[1]);
}

}  // namespace ffgl
