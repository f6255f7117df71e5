// Textures, their uploads and copies, and the read-back of pixels in the formats asked for.
#include "fixed_function/fixed_function_internal.h"

namespace ffgl {
namespace detail {
namespace {

// Works on whatever the real GL has bound, so the caller must have run SyncTexture for this same
// name. A name past the end of the table counts as not asked for.
void GenerateMipmapIfAsked(GLuint texture) {
    if (texture < L.mipmapped.size() && L.mipmapped[texture]) Real().GenerateMipmap(GL_TEXTURE_2D);
}

}  // namespace
}  // namespace detail

using namespace detail;

// --- textures

void GenTextures(GLsizei n, GLuint* textures) {
    Real().GenTextures(n, textures);
    // The flag table is indexed by texture name: name 7 with five entries grows it to eight, the
    // new ones 0.
    for (GLsizei i = 0; i < n; ++i)
        if (textures[i] >= L.mipmapped.size()) L.mipmapped.resize(textures[i] + 1, 0);
}
void DeleteTextures(GLsizei n, const GLuint* textures) {
    for (GLsizei i = 0; i < n; ++i) {
        // GL may hand the name out again, and the new texture must not inherit the old one's
        // mipmap flag.
        if (textures[i] < L.mipmapped.size()) L.mipmapped[textures[i]] = 0;
        // Deleting a bound texture reverts the binding to 0; every context is visited because the
        // name may be current in any of them.
        for (Context& c : L.contexts)
            if (c.a.texture == textures[i]) c.a.texture = 0;
    }
    Real().DeleteTextures(n, textures);
    // A value that stands for no texture, so the next SyncTexture binds afresh even if the name is
    // reused.
    L.applied.texture = ~0u;
}
void BindTexture(GLenum target, GLuint texture) {
    if (Record(ListOpKind::BindTexture, target, texture)) return;
    if (target == GL_TEXTURE_2D) L.c->a.texture = texture;
}
void TexParameteri(GLenum target, GLenum name, GLint value) {
    if (target != GL_TEXTURE_2D) return;
    const GLuint texture = L.c->a.texture;
    // Kept as a flag and not sent on: GenerateMipmapIfAsked acts on it after the next level 0
    // upload or copy.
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
    // Old component counts and sized formats become the unsized names WebGL accepts: 3 and GL_RGB8
    // both give GL_RGB. Other values pass unchanged.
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
    // The smaller levels derive from level 0, so only a change there regenerates them.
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
    // The pixels come from the framebuffer, not client memory, so its binding must be current and
    // the unpack settings do not matter.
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
    // The real read is RGBA, whose rows are multiples of 4 bytes, so alignment 4 leaves the
    // scratch rows unpadded.
    if (p.packAlignment != 4) Real().PixelStorei(GL_PACK_ALIGNMENT, p.packAlignment = 4);
    const size_t rgbaBytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    if (L.readScratch.size() < rgbaBytes) L.readScratch.resize(rgbaBytes);  // grows once
    ++L.counts.readBacks;
    Real().ReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, L.readScratch.data());
    const ClientState& s = L.c->client;
    const int components = format == GL_RGB ? 3 : 4;
    // The caller's pack settings are applied by hand from here; a row length of 0 means the rows
    // are width pixels long.
    const size_t rowPixels = s.packRowLength > 0 ? s.packRowLength : width;
    const size_t alignment = s.packAlignment > 0 ? s.packAlignment : 4;
    // Rounds up to the alignment: 5 RGB pixels take 15 bytes, and (15 + 3) / 4 * 4 gives 16.
    const size_t rowBytes = (rowPixels * components + alignment - 1) / alignment * alignment;
    uint8_t* out = static_cast<uint8_t*>(pixels) + s.packSkipRows * rowBytes +
                   static_cast<size_t>(s.packSkipPixels) * components;
    // Blue first for a capture of the desktop build; red stays where it is otherwise.
    const int swap = format == GL_BGRA ? 2 : 0;
    for (GLsizei row = 0; row < height; ++row) {
        const uint8_t* in = L.readScratch.data() + static_cast<size_t>(row) * width * 4;
        uint8_t* to = out + static_cast<size_t>(row) * rowBytes;
        // XOR with 2 exchanges channels 0 and 2: RGBA 10, 20, 30, 40 is written as 30, 20, 10, 40
        // for GL_BGRA. Padding between rows is left untouched.
        for (GLsizei i = 0; i < width; ++i)
            for (int k = 0; k < components; ++k)
                to[i * components + k] = in[i * 4 + (k == 0 || k == 2 ? k ^ swap : k)];
    }
}
}  // namespace ffgl
