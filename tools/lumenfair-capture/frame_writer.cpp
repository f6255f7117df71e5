/*
 * Moves a fixed set of picture buffers round a loop between the capturing thread and two workers.
 * FreePicture takes a buffer number from free_, Submit queues it for one or both workers, and the
 * last Release puts it back. One mutex and one condition variable cover the queues, the user
 * counts and the end flags, while pixels are converted and written outside the lock. Start has to
 * come before FreePicture and Submit; Finish drains the queues, whereas Stop and Fail leave them.
 */
#include "frame_writer.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "capture_output.h"
#include "picture_read_back.h"
#include "platform/platform.h"
#include "stop_request.h"

void FrameWriter::Line::Reset(size_t capacity) {
    items.assign(capacity, -1);
    frames.assign(capacity, 0);
    head = count = 0;
}

void FrameWriter::Line::Push(int buffer, int64_t frame) {
    // Wraps round the ring: with 4 slots, head 3 and count 2, the entry lands in slot 1. Fullness
    // is not checked; it cannot overflow because a buffer sits in a given line at most once.
    const size_t at = (head + count) % items.size();
    items[at] = buffer;
    frames[at] = frame;
    ++count;
}

int FrameWriter::Line::Pop(int64_t* frame) {
    const int buffer = items[head];
    if (frame) *frame = frames[head];
    head = (head + 1) % items.size();
    --count;
    return buffer;
}

void FrameWriter::Start(int buffers, int width, int height, const std::string& pngFolder,
                        VideoEncoder* video) {
    width_ = width;
    height_ = height;
    // Widened before multiplying, so the product is not computed in int.
    bytes_ = static_cast<size_t>(width) * height * kPictureBytesPerPixel;
    pngFolder_ = pngFolder;
    video_ = video;
    pictures_.assign(static_cast<size_t>(buffers), std::vector<uint8_t>(bytes_));
    users_.assign(static_cast<size_t>(buffers), 0);
    for (Line* line : {&free_, &png_, &frames_}) line->Reset(static_cast<size_t>(buffers));
    for (int i = 0; i < buffers; ++i) free_.Push(i, 0);
    closing_ = abandoning_ = videoFailed_ = false;
    pngsWritten_ = 0;
    why_.clear();
    failed_ = false;
    // The workers start last because they read the fields set above, which are written without the
    // lock.
    pngThread_ = std::thread(&FrameWriter::PngWorker, this);
    if (video_) videoThread_ = std::thread(&FrameWriter::VideoWorker, this);
}

uint8_t* FrameWriter::FreePicture() {
    std::unique_lock<std::mutex> hold(lock_);
    // Workers stuck on a full pipe free nothing: a stop asked for is looked at meanwhile.
    while (!changed_.wait_for(hold, std::chrono::milliseconds(kStopLookMs),
                              [this] { return free_.count > 0 || abandoning_; }))
        if (StopRequested()) return nullptr;
    if (abandoning_) return nullptr;
    return pictures_[static_cast<size_t>(free_.Pop(nullptr))].data();
}

void FrameWriter::Submit(uint8_t* picture, int64_t frame, bool png, bool video) {
    // The pointer must be one FreePicture returned: the search has no end test. It needs no lock,
    // as pictures_ is not resized while the workers run.
    int buffer = 0;
    while (pictures_[static_cast<size_t>(buffer)].data() != picture) ++buffer;
    std::lock_guard<std::mutex> hold(lock_);
    const bool toVideo = video && video_;
    // Counted under the same lock as the pushes, so no worker can release the buffer before its
    // count stands. With both outputs it is 2, and the second Release frees it.
    users_[static_cast<size_t>(buffer)] = int(png) + int(toVideo);
    if (png) png_.Push(buffer, frame);
    if (toVideo) frames_.Push(buffer, frame);
    if (!png && !toVideo) free_.Push(buffer, 0);
    // Wakes all, since the workers and FreePicture wait on the same condition for different
    // things.
    changed_.notify_all();
}

void FrameWriter::Release(int buffer) {
    if (--users_[static_cast<size_t>(buffer)] == 0) free_.Push(buffer, 0);
    changed_.notify_all();
}

void FrameWriter::Fail(bool video, const std::string& why) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!failed_) {
        videoFailed_ = video;
        why_ = why;
        // Pairs with the acquire load in Failed, which reads the flag without the lock.
        failed_.store(true, std::memory_order_release);
    }
    abandoning_ = true;
    changed_.notify_all();
}

namespace {
// A picture as the read-back keeps it (blue, green, red, unused) into packed RGB for the PNG.
void PictureToRgb(const uint8_t* picture, size_t pixels, uint8_t* rgb) {
    for (size_t i = 0; i < pixels; ++i, picture += kPictureBytesPerPixel, rgb += 3) {
        rgb[0] = picture[2];
        rgb[1] = picture[1];
        rgb[2] = picture[0];
    }
}
}  // namespace

void FrameWriter::PngWorker() {
    // Filled in place for every frame: the name, and the temporary name it is written under.
    std::vector<char> path(pngFolder_.size() + 32), part(pngFolder_.size() + 40);
    const size_t pixels = static_cast<size_t>(width_) * height_;
    std::vector<uint8_t> rgb(pixels * 3);
    for (;;) {
        int64_t frame = 0;
        int buffer = 0;
        {
            std::unique_lock<std::mutex> hold(lock_);
            changed_.wait(hold, [this] { return png_.count > 0 || closing_ || abandoning_; });
            if (abandoning_ || png_.count == 0) return;
            buffer = png_.Pop(&frame);
        }
        // The 32 spare bytes fit "/frame-", up to 20 characters of number, ".png" and the
        // terminator.
        std::snprintf(path.data(), path.size(), "%s/frame-%06lld.png", pngFolder_.c_str(),
                      static_cast<long long>(frame));
        std::snprintf(part.data(), part.size(), "%s.part", path.data());
        PictureToRgb(pictures_[static_cast<size_t>(buffer)].data(), pixels, rgb.data());
        if (!WritePng(part.data(), rgb.data(), width_, height_) ||
            !platform::RenameFile(part.data(), path.data())) {
            // The reason is taken first because removing the partial file may change errno.
            const std::string why =
                std::string("cannot write ") + path.data() + ": " + std::strerror(errno);
            platform::RemoveFile(part.data());
            Fail(false, why);
            return;
        }
        std::lock_guard<std::mutex> hold(lock_);
        ++pngsWritten_;
        Release(buffer);
    }
}

void FrameWriter::VideoWorker() {
    for (;;) {
        int buffer = 0;
        {
            std::unique_lock<std::mutex> hold(lock_);
            changed_.wait(hold, [this] { return frames_.count > 0 || closing_ || abandoning_; });
            // Closing alone does not end the worker while frames wait; abandoning does.
            if (abandoning_ || frames_.count == 0) return;
            buffer = frames_.Pop(nullptr);
        }
        if (!video_->WriteFrame(pictures_[static_cast<size_t>(buffer)].data(), bytes_)) {
            Fail(true, "");
            return;
        }
        std::lock_guard<std::mutex> hold(lock_);
        Release(buffer);
    }
}

bool FrameWriter::Finish() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        closing_ = true;
        changed_.notify_all();
    }
    // An unstarted or already joined thread is not joinable, so Stop may follow Finish.
    for (std::thread* worker : {&pngThread_, &videoThread_})
        if (worker->joinable()) worker->join();
    return !Failed();
}

void FrameWriter::Stop() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        // A picture already being written is completed first, as the flags are looked at only
        // between pictures.
        abandoning_ = closing_ = true;
        changed_.notify_all();
    }
    for (std::thread* worker : {&pngThread_, &videoThread_})
        if (worker->joinable()) worker->join();
}

bool FrameWriter::VideoFailed() const {
    std::lock_guard<std::mutex> hold(lock_);
    return videoFailed_;
}

int64_t FrameWriter::PngsWritten() const {
    std::lock_guard<std::mutex> hold(lock_);
    return pngsWritten_;
}

std::string FrameWriter::Why() const {
    std::lock_guard<std::mutex> hold(lock_);
    return why_;
}
