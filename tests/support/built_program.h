// The programs of the build a test belongs to, which sit beside its executable: the sanitizer
// build's tests run the sanitizer build's programs.
#pragma once
#include <unistd.h>

#include <string>

namespace testsupport {

inline std::string BuildFolder() {
    char self[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path = length > 0 ? std::string(self, static_cast<size_t>(length)) : "build/x";
    path.resize(path.rfind('/'));
    return path;
}

inline std::string BuiltProgram(const char* name) {
    return BuildFolder() + "/" + name;
}

}  // namespace testsupport
