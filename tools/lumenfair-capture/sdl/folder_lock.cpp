// The capture's folder lock on POSIX: flock on a file in the folder.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "output_folder.h"

FolderLock::Result FolderLock::Take(const std::string& folder) {
    return TakeFile(folder + "/" + kFolderLockName);
}

FolderLock::Result FolderLock::TakeFile(const std::string& path) {
    Release();
    path_ = path;
    // The capture holding the lock removes the file before it lets go, so the file opened here
    // may be gone by the time the lock is granted; a lock on a file nobody can find any more
    // guards nothing, so the name is opened again. Each round means another capture ended.
    for (int round = 0; round < 100; ++round) {
        // Close-on-exec: ffmpeg and the message box's process must not hold the lock.
        const int fd = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            why_ = "cannot write " + path_ + ": " + std::strerror(errno);
            return Result::kFailed;
        }
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            close(fd);
            if (error == EWOULDBLOCK) return Result::kBusy;
            why_ = "cannot lock " + path_ + ": " + std::strerror(error);
            return Result::kFailed;
        }
        struct stat held, named;  // filled by the calls whose success is checked first
        if (fstat(fd, &held) == 0 && stat(path_.c_str(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            fd_ = fd;
            return Result::kTaken;
        }
        close(fd);
    }
    return Result::kBusy;
}

void FolderLock::Release() {
    if (fd_ < 0) return;
    unlink(path_.c_str());
    close(fd_);
    fd_ = -1;
}
