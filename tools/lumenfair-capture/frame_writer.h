// Frame writer: the pictures of a capture leave the render thread here. A few picture buffers
// are kept for the whole capture; one worker compresses the PNGs, another feeds ffmpeg in frame
// order, so drawing the next frames overlaps both. The files are the same whatever the timing:
// every PNG is a function of its picture alone, and the video gets the frames in order.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class VideoEncoder;

class FrameWriter {
public:
    // --- running
    // Keeps `buffers` pictures of width x height, laid out as the read-back hands them over;
    // PNGs go to `pngFolder` as frame-NNNNNN.png (written under .part, then renamed), video
    // frames to `video` (null for none). Starts the workers.
    void Start(int buffers, int width, int height, const std::string& pngFolder,
               VideoEncoder* video);
    // A buffer to fill, top row first; waits for one; null once failed or a stop is asked for.
    uint8_t* FreePicture();
    // Hands a filled buffer over: the PNG of frame `frame` when `png`, the next video frame when
    // `video`. The buffer comes back to FreePicture once both are written.
    void Submit(uint8_t* picture, int64_t frame, bool png, bool video);

    // --- ending
    bool Finish();  // writes everything handed over and stops the workers; false once failed
    void Stop();    // stops the workers, dropping what waits (the capture failed elsewhere)
    ~FrameWriter() { Stop(); }

    // --- failures (the first one counts; nothing more is written after it)
    bool Failed() const { return failed_.load(std::memory_order_acquire); }
    bool VideoFailed() const;  // ffmpeg took no more frames: the encoder knows why
    std::string Why() const;   // a PNG that could not be written: "cannot write NAME: reason"

    // PNGs complete under their own names; after Stop or Finish, what the folder holds.
    int64_t PngsWritten() const;

private:
    // Buffer numbers waiting for one consumer, oldest first; never holds more than there are
    // buffers, so it is sized once.
    struct Line {
        std::vector<int> items;
        std::vector<int64_t> frames;
        size_t head = 0, count = 0;
        void Reset(size_t capacity);
        void Push(int buffer, int64_t frame);
        int Pop(int64_t* frame);
    };
    void PngWorker();
    void VideoWorker();
    void Release(int buffer);  // one consumer is done with it; under the lock
    void Fail(bool video, const std::string& why);

    int width_ = 0, height_ = 0;
    size_t bytes_ = 0;
    std::string pngFolder_;
    VideoEncoder* video_ = nullptr;
    std::vector<std::vector<uint8_t>> pictures_;  // kept from Start to the end of the capture

    mutable std::mutex lock_;          // guards everything below
    std::condition_variable changed_;  // work arrived, a buffer came free, or the end was asked
    std::vector<int> users_;           // per buffer: outputs still to write it (0: free)
    Line free_, png_, frames_;
    bool closing_ = false;     // no more work comes; workers end once their line is empty
    bool abandoning_ = false;  // workers end now
    bool videoFailed_ = false;
    int64_t pngsWritten_ = 0;
    std::string why_;
    std::atomic<bool> failed_{false};
    std::thread pngThread_, videoThread_;
};
