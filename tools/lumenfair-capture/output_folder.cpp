/*
 * Tells a capture's own files in a folder from the user's by exact name and plain-file type, and
 * readies the folder for new frames. PrepareFrameFolder makes the folder, takes the caller's lock,
 * and only then lists earlier frames, which it either refuses or hands to RemoveEarlierCapture.
 * Listing and removal share the same name tests, so a file that merely resembles a frame is
 * neither counted nor deleted.
 */
#include "output_folder.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {
namespace fs = std::filesystem;

bool EndsWith(const std::string& text, const char* tail) {
    const std::string end = tail;
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// frame-NNNNNN<tail>: the frame writer's "frame-%06lld", which grows past six digits.
bool IsFrameNamed(const std::string& name, const char* tail) {
    // For a name shorter than the tail this subtraction wraps around, which does no harm because
    // EndsWith rejects such a name before end is used.
    const size_t prefix = 6, end = name.size() - std::strlen(tail);
    // With ".png", frame-000123.png gives end 12 and passes, while frame-12345.png gives 11 and is
    // refused.
    if (name.rfind("frame-", 0) != 0 || !EndsWith(name, tail) || end < prefix + 6) return false;
    for (size_t i = prefix; i < end; ++i)
        if (name[i] < '0' || name[i] > '9') return false;
    return true;
}

bool IsFrame(const std::string& name) {
    return IsFrameNamed(name, ".png");
}

// What a capture writes into the folder, finished or under its temporary name.
bool IsCaptureFile(const std::string& name) {
    return IsFrame(name) || IsFrameNamed(name, ".png.part") || name == "audio.wav" ||
           name == "audio.wav.part";
}

// The capture writes plain files only; a link of that name is the user's.
bool IsPlainFile(const fs::directory_entry& entry) {
    std::error_code ec;
    // symlink_status looks at the link itself, not its target; on an error the type is not
    // regular, so the entry is left alone.
    return entry.symlink_status(ec).type() == fs::file_type::regular;
}
}  // namespace

bool IsCaptureFileName(const std::string& name) {
    // The lock name is added here and not in IsCaptureFile, so that RemoveEarlierCapture does not
    // delete the lock its caller holds.
    return IsCaptureFile(name) || name == kFolderLockName;
}

std::vector<std::string> EarlierFrames(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator entry(fs::u8path(folder), ec), end; !ec && entry != end;
         entry.increment(ec)) {
        const std::string name = entry->path().filename().u8string();
        if (IsFrame(name) && IsPlainFile(*entry)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool RemoveEarlierCapture(const std::string& folder, std::string* why) {
    std::error_code ec;
    // Collected first and removed afterwards, so the folder does not change under the iterator and
    // a read error leaves every file in place.
    std::vector<fs::path> doomed;
    for (fs::directory_iterator entry(fs::u8path(folder), ec), end; !ec && entry != end;
         entry.increment(ec))
        if (IsCaptureFile(entry->path().filename().u8string()) && IsPlainFile(*entry))
            doomed.push_back(entry->path());
    if (ec) {
        *why = "cannot read the folder " + folder + ": " + ec.message();
        return false;
    }
    for (const fs::path& path : doomed) {
        // A file already gone gives false without an error and counts as removed.
        if (!fs::remove(path, ec) && ec) {
            *why = "cannot remove " + path.u8string() + ": " + ec.message();
            return false;
        }
    }
    return true;
}

bool PrepareFrameFolder(const std::string& folder, bool force, FolderLock* lock, std::string* why) {
    std::error_code ec, ignored;
    // Paths are UTF-8 in the program; a plain string would be read in Windows' ANSI code page.
    fs::create_directories(fs::u8path(folder), ec);
    // The folder itself is asked, with a separate error code, so that ec still holds the reason
    // creation failed.
    if (!fs::is_directory(fs::u8path(folder), ignored)) {
        *why = "cannot create the folder " + folder + ": " +
               (ec ? ec.message() : std::string("something else has that name"));
        return false;
    }
    // Before anything is looked at or removed: the frames seen must be no other capture's
    // work in progress.
    switch (lock->Take(folder)) {
        case FolderLock::Result::kTaken:
            break;
        case FolderLock::Result::kBusy:
            *why = "another capture is writing into " + folder +
                   "; wait for it to end or give another --out";
            return false;
        case FolderLock::Result::kFailed:
            *why = lock->Why();
            return false;
    }
    const std::vector<std::string> earlier = EarlierFrames(folder);
    // Only finished frames block a capture; a lone audio.wav or .part file does not.
    if (earlier.empty()) return true;
    if (force) return RemoveEarlierCapture(folder, why);
    *why = folder + " already holds " + std::to_string(earlier.size()) +
           " frames of another capture (" + earlier.front() +
           (earlier.size() > 1 ? " to " + earlier.back() : std::string()) +
           "); give --force to remove them and its audio.wav first, or another --out";
    // The lock is still held here and goes when the caller releases or destroys it.
    return false;
}
