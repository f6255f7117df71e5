// Finding the show's media. The program opens its files by relative names ("music/...",
// "textures/..."); when the working directory does not hold them, the first folder that does
// becomes the working directory: the program's own folder, the source tree's assets/ when the
// program runs from a build tree, then the installed data folder <prefix>/share/lumenfair (those
// two on Unix only).
#pragma once
#include <string>
#include <vector>

// --- what a media folder holds
extern const char* const kMediaFiles[];  // relative names of every file the show opens
extern const int kMediaFileCount;
bool HoldsMedia(const std::string& folder);  // every media file is there

// --- the search, without touching the process
struct MediaSearch {
    std::vector<std::string> tried;  // folders in the order they were looked at, no repeats
    std::string found;               // the first that holds the media; empty when none does
};
// Where the platform keeps the media of a program it runs: on Unix also in the source tree of a
// build tree and in <prefix>/share/lumenfair of an installed one; elsewhere (Windows) only in
// the program's own folder, as unpacked.
enum class MediaLayout { Unix, ProgramFolder };
// `workingDir` and `programDir` are absolute, in UTF-8 like every name here; an empty
// `programDir` skips the folders that depend on it.
MediaSearch SearchMediaFolders(const std::string& workingDir, const std::string& programDir,
                               MediaLayout layout);

// --- for the programs, once at start
// Searches from the current folder and the running program's folder and enters the folder found.
// Returns it, or an empty string when no folder holds the media (the working directory stays
// and MediaNotFoundNote() names the folders tried).
std::string EnterMediaFolder();
// Empty, unless EnterMediaFolder found nothing: then a paragraph naming the folders it tried,
// which the messages about missing files end with.
const std::string& MediaNotFoundNote();
