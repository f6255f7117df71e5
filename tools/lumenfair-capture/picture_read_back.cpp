/*
 * Copies the window's back buffer into one of two slots used in turn and hands pictures out oldest
 * first, flipped to top row first. The slots are pixel buffers when GL provides both, so the
 * driver can transfer one picture while the next is drawn; otherwise they are plain memory. Open
 * comes before Read, and at most two pictures may wait. Take needs at least one waiting.
 */
#include "picture_read_back.h"

#include <GL/gl.h>

#include <algorithm>

#include "gl/gl_entry_points.h"
#include "platform/platform.h"

namespace {
// Makes the window's context current for the scope and restores the one before.
class InWindowContext {
public:
    explicit InWindowContext(void* window) : previous_(platform::CurrentGLContext()) {
        if (previous_ != window) platform::MakeCurrent(window);
        window_ = window;
    }
    ~InWindowContext() {
        if (previous_ != window_) platform::MakeCurrent(previous_);
    }

private:
    void* previous_;
    void* window_;
};
}  // namespace

void PictureReadBack::Open(void* windowContext, int width, int height) {
    windowContext_ = windowContext;
    width_ = width;
    height_ = height;
    next_ = waiting_ = 0;
    const size_t bytes = static_cast<size_t>(width) * height * kPictureBytesPerPixel;
    InWindowContext in(windowContext_);
    gl::glGenBuffers(2, buffers_);
    if (buffers_[0] && buffers_[1]) {
        for (unsigned buffer : buffers_) {
            gl::glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
            gl::glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr,
                             GL_STREAM_READ);
        }
        // Left bound, it would make later glReadPixels calls treat their pointer as an offset into
        // this buffer.
        gl::glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    } else {
        buffers_[0] = buffers_[1] = 0;
        for (std::vector<uint8_t>& pixels : direct_) pixels.resize(bytes);
    }
}

void PictureReadBack::Close() {
    if (buffers_[0]) {
        InWindowContext in(windowContext_);
        gl::glDeleteBuffers(2, buffers_);
    }
    buffers_[0] = buffers_[1] = 0;
    waiting_ = 0;
}

void PictureReadBack::Read(int64_t frame) {
    InWindowContext in(windowContext_);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    // Rows are stored without padding, as Take steps through them by width times pixel size.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    if (buffers_[next_]) {
        gl::glBindBuffer(GL_PIXEL_PACK_BUFFER, buffers_[next_]);
        // With a pack buffer bound, the null pointer means offset 0 in it.
        glReadPixels(0, 0, width_, height_, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        gl::glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    } else {
        glReadPixels(0, 0, width_, height_, GL_BGRA, GL_UNSIGNED_BYTE, direct_[next_].data());
    }
    glPopClientAttrib();
    frames_[next_] = frame;
    next_ ^= 1;
    ++waiting_;
}

bool PictureReadBack::Take(uint8_t* topDown, int64_t* frame) {
    // After reading frames 0 and 1, next_ is back at 0 and two wait, so slot 0 is oldest. After
    // frame 0 alone, next_ is 1 and the other slot, 0, is taken.
    const int oldest = waiting_ == 2 ? next_ : next_ ^ 1;
    --waiting_;
    const size_t row = static_cast<size_t>(width_) * kPictureBytesPerPixel;
    const uint8_t* bottomUp = nullptr;
    InWindowContext in(windowContext_);
    if (buffers_[oldest]) {
        gl::glBindBuffer(GL_PIXEL_PACK_BUFFER, buffers_[oldest]);
        // Mapping waits for the transfer to finish, and gives null on failure.
        bottomUp = static_cast<const uint8_t*>(gl::glMapBuffer(GL_PIXEL_PACK_BUFFER, GL_READ_ONLY));
    } else {
        bottomUp = direct_[oldest].data();
    }
    // GL stores the bottom row first: at height 600, output row 0 comes from stored row 599.
    if (bottomUp)
        for (int y = 0; y < height_; ++y)
            std::copy_n(bottomUp + row * static_cast<size_t>(height_ - 1 - y), row,
                        topDown + row * static_cast<size_t>(y));
    if (buffers_[oldest]) {
        // The buffer must be unmapped before Read can use it again.
        if (bottomUp) gl::glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
        gl::glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    }
    *frame = frames_[oldest];
    // On failure the slot still counts as taken, and topDown is left unfilled.
    return bottomUp != nullptr;
}
