// The folder --frames writes into: one capture at a time, and never a mix of two captures'
// frames. The lock's body is the platform's (sdl/folder_lock.cpp, win32/folder_lock.cpp); what a
// folder already holds is looked at the same way everywhere (output_folder.cpp).
#pragma once
#include <string>
#include <vector>

// --- one capture at a time
// A lock file in the folder, held from Take until Release or the end of the process (the
// system lets go of it even when the capture is killed). It is not passed on to ffmpeg.
class FolderLock {
public:
    enum class Result { kTaken, kBusy, kFailed };
    Result Take(const std::string& folder);  // kBusy: another capture holds it, at once
    // The same for a lock file of any name: the one beside an MP4 that a capture writes.
    Result TakeFile(const std::string& path);
    void Release();  // removes the lock file while still holding it
    ~FolderLock() { Release(); }
    const std::string& Why() const { return why_; }  // after kFailed: what the system said

private:
    std::string path_, why_;
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
};

// The lock file's name inside the folder.
constexpr const char* kFolderLockName = ".lumenfair-capture.lock";

// --- the folder made ready
// Makes `folder`, takes its lock and looks for an earlier capture's frames, which `force`
// removes and which are otherwise refused; false with the line to tell the user in *why.
bool PrepareFrameFolder(const std::string& folder, bool force, FolderLock* lock, std::string* why);

// --- an earlier capture's files
// Only what a capture writes counts: frame-NNNNNN.png (six digits or more) and audio.wav as
// plain files, never a link nor a name of the user's such as frame-holiday.png.
// The frames in `folder`, sorted; empty when there are none or the folder cannot be read.
std::vector<std::string> EarlierFrames(const std::string& folder);
// Removes the frames and audio.wav of an earlier capture, and what one that was stopped left
// under their temporary names; false with "cannot remove NAME: reason" in *why.
bool RemoveEarlierCapture(const std::string& folder, std::string* why);
// Whether `name` in a frames folder is one of the capture's own files (the lock file included),
// which an MP4 written beside the frames must not be named.
bool IsCaptureFileName(const std::string& name);
