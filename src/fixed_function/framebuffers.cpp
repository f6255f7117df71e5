// Framebuffer and renderbuffer objects, bound per virtual context.
#include "fixed_function/fixed_function_internal.h"

namespace ffgl {

using namespace detail;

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

}  // namespace ffgl
