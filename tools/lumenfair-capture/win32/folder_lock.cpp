// The capture's folder lock on Windows: LockFileEx on a file in the folder that Windows removes
// when the last handle to it closes.
#include <windows.h>

#include <system_error>

#include "output_folder.h"
#include "platform/win32/wide_names.h"

FolderLock::Result FolderLock::Take(const std::string& folder) {
    return TakeFile(folder + "\\" + kFolderLockName);
}

FolderLock::Result FolderLock::TakeFile(const std::string& path) {
    Release();
    path_ = path;
    // Not inherited, so ffmpeg does not hold it.
    const std::wstring widePath = platform::WideFromUtf8(path_);
    HANDLE file =
        CreateFileW(widePath.c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // A lock file whose capture is closing it can no longer be opened, nor looked at; a
        // folder that takes no file is a failure of its own.
        if (error == ERROR_SHARING_VIOLATION ||
            (error == ERROR_ACCESS_DENIED &&
             GetFileAttributesW(widePath.c_str()) == INVALID_FILE_ATTRIBUTES &&
             GetLastError() == ERROR_ACCESS_DENIED))
            return Result::kBusy;
        why_ = "cannot write " + path_ + ": " + std::system_category().message(int(error));
        return Result::kFailed;
    }
    OVERLAPPED whole{};
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole)) {
        const DWORD error = GetLastError();
        CloseHandle(file);
        if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return Result::kBusy;
        why_ = "cannot lock " + path_ + ": " + std::system_category().message(int(error));
        return Result::kFailed;
    }
    handle_ = file;
    return Result::kTaken;
}

void FolderLock::Release() {
    if (!handle_) return;
    CloseHandle(static_cast<HANDLE>(handle_));  // also unlocks and removes the file
    handle_ = nullptr;
}
