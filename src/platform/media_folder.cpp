/*
 * Looks for the one folder that holds the complete set of media files and makes it the process's
 * working directory. Candidates are gathered in order of preference, normalised, stripped of
 * repeats and tested until one passes. The search itself changes nothing; only the entry step
 * moves the process and rewrites the note kept for later error messages.
 */
#include "platform/media_folder.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/platform.h"

namespace fs = std::filesystem;

// The header's extern declarations give these two constants external linkage; without that
// include, const would keep them private to this file.
const char* const kMediaFiles[] = {
    "music/Lumenfair05.ogg", "textures/superfilm3.jpg", "textures/font1l.jpg",
    "textures/canopy.jpg",   "textures/font1.ini",      "textures/lumenfair.jpg",
};
const int kMediaFileCount = static_cast<int>(sizeof kMediaFiles / sizeof kMediaFiles[0]);

namespace {

std::string mediaNotFoundNote;

// The path without "..", "." or a trailing separator, so that the folders tried read plainly
// and repeats are seen.
std::string Clean(const fs::path& path) {
    // Passing an error code keeps filesystem failures from throwing; the fallback tidies the path
    // by its text alone, without looking at the disk.
    std::error_code ec;
    fs::path clean = fs::weakly_canonical(path, ec);
    if (ec) clean = path.lexically_normal();
    // The loop below stops at one character, so the root "/" survives.
    std::string text = clean.u8string();
    while (text.size() > 1 && (text.back() == '/' || text.back() == '\\')) text.pop_back();
    return text;
}

// The source tree a build tree was configured from, read from its CMake cache; empty when
// `folder` is no build tree.
std::string SourceTreeOf(const std::string& folder) {
    std::ifstream cache(fs::u8path(folder) / "CMakeCache.txt");
    const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
    std::string line;
    // A cache that cannot be opened ends this loop at once, giving the empty result.
    while (std::getline(cache, line)) {
        if (line.compare(0, key.size(), key) == 0) return line.substr(key.size());
    }
    return std::string();
}

}  // namespace

bool HoldsMedia(const std::string& folder) {
    std::error_code ec;
    for (const char* file : kMediaFiles) {
        // A file that cannot be examined counts as absent, and one absent file rules out the
        // folder.
        if (!fs::is_regular_file(fs::u8path(folder) / file, ec)) return false;
    }
    return true;
}

MediaSearch SearchMediaFolders(const std::string& workingDir, const std::string& programDir,
                               MediaLayout layout) {
    std::vector<std::string> candidates{workingDir};
    if (!programDir.empty()) {
        candidates.push_back(programDir);
        if (layout == MediaLayout::Unix) {
            const std::string sourceTree = SourceTreeOf(programDir);
            if (!sourceTree.empty())
                candidates.push_back((fs::u8path(sourceTree) / "assets").u8string());
            // <prefix>/bin/lumenfair reads <prefix>/share/lumenfair.
            candidates.push_back(
                (fs::u8path(programDir) / ".." / "share" / "lumenfair").u8string());
        }
    }
    MediaSearch search;
    for (const std::string& candidate : candidates) {
        if (candidate.empty()) continue;
        // For example, /opt/show/bin/../share/lumenfair becomes /opt/show/share/lumenfair when no
        // links are involved.
        const std::string folder = Clean(fs::u8path(candidate));
        bool seen = false;
        for (const std::string& tried : search.tried) seen = seen || tried == folder;
        if (seen) continue;
        // Recorded before the test, so a successful folder is also the last one in the list.
        search.tried.push_back(folder);
        if (HoldsMedia(folder)) {
            search.found = folder;
            break;
        }
    }
    return search;
}

std::string EnterMediaFolder() {
    std::error_code ec;
    // If the current folder cannot be read this is empty, and the search skips it.
    const std::string workingDir = fs::current_path(ec).u8string();
    const MediaSearch search = SearchMediaFolders(
        workingDir, platform::ExecutableDirectory(),
        platform::UsesUnixFolderLayout() ? MediaLayout::Unix : MediaLayout::ProgramFolder);
    if (!search.found.empty()) {
        fs::current_path(fs::u8path(search.found), ec);
        if (!ec) {
            mediaNotFoundNote.clear();
            return search.found;
        }
    }
    mediaNotFoundNote = "\n\nThe music and pictures of the show are in none of these folders:";
    for (const std::string& folder : search.tried) mediaNotFoundNote += "\n" + folder;
    return std::string();
}

const std::string& MediaNotFoundNote() {
    return mediaNotFoundNote;
}
