// Paths between the program's UTF-8 and Windows' UTF-16, and the C library's file calls in
// their wide forms: the narrow ones read names in the ANSI code page.
#include "platform/win32/wide_names.h"

#include <windows.h>

#include <cerrno>
#include <climits>
#include <cstdio>

#include "platform/platform.h"

namespace platform {

std::wstring WideFromUtf8(const std::string& text) {
    if (text.empty() || text.size() > static_cast<size_t>(INT_MAX)) return std::wstring();
    const int bytes = static_cast<int>(text.size());
    const int length =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), bytes, nullptr, 0);
    if (length <= 0) return std::wstring();
    std::wstring wide(static_cast<size_t>(length), L'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), bytes, &wide[0], length) !=
        length)
        return std::wstring();
    return wide;
}

std::string Utf8FromWide(const wchar_t* text, size_t length) {
    if (!text || length == 0 || length > static_cast<size_t>(INT_MAX)) return std::string();
    const int units = static_cast<int>(length);
    const int bytes = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, units, nullptr, 0,
                                          nullptr, nullptr);
    if (bytes <= 0) return std::string();
    std::string utf8(static_cast<size_t>(bytes), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, units, &utf8[0], bytes, nullptr,
                            nullptr) != bytes)
        return std::string();
    return utf8;
}

std::string Utf8FromWide(const std::wstring& text) {
    return Utf8FromWide(text.data(), text.size());
}

namespace {
// A name that does not convert names no file: the calls fail as for a bad name.
bool Converted(const char* utf8, std::wstring* wide) {
    *wide = utf8 ? WideFromUtf8(utf8) : std::wstring();
    if (wide->empty()) errno = utf8 && *utf8 ? EILSEQ : ENOENT;
    return !wide->empty();
}
}  // namespace

std::FILE* OpenFile(const char* path, const char* mode) {
    std::wstring widePath, wideMode;
    if (!Converted(path, &widePath) || !Converted(mode, &wideMode)) return nullptr;
    return _wfopen(widePath.c_str(), wideMode.c_str());
}

// The C library's rename on Windows refuses a name that exists; POSIX's, which the program's
// callers expect, replaces the file there in one step.
bool RenameFile(const char* from, const char* to) {
    std::wstring wideFrom, wideTo;
    if (!Converted(from, &wideFrom) || !Converted(to, &wideTo)) return false;
    if (MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    switch (GetLastError()) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
            errno = ENOENT;
            break;
        case ERROR_NOT_SAME_DEVICE:
            errno = EXDEV;
            break;
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS:
            errno = EEXIST;  // a folder of that name
            break;
        default:
            errno = EACCES;  // denied, or in use by another program
            break;
    }
    return false;
}

bool RemoveFile(const char* path) {
    std::wstring wide;
    if (!Converted(path, &wide)) return false;
    return _wremove(wide.c_str()) == 0;
}

}  // namespace platform
