// A folder of the test process's own under the temporary folder, for the files its tests make
// (generated tracks, 3DS files, logs), removed with everything in it when the process's tests
// end, whether they passed or not.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace testsupport {

// The folder, made on first use.
inline const std::string& ScratchFolder() {
    static const std::string folder = [] {
        namespace fs = std::filesystem;
        std::random_device random;
        for (;;) {
            const fs::path candidate =
                fs::temp_directory_path() / ("lumenfair-test-" + std::to_string(getpid()) + "-" +
                                             std::to_string(random() % 1000000));
            std::error_code error;
            if (fs::create_directory(candidate, error)) {
                struct Removal : ::testing::Environment {
                    explicit Removal(fs::path p) : path(std::move(p)) {}
                    void TearDown() override {
                        std::error_code ignored;
                        fs::remove_all(path, ignored);
                    }
                    fs::path path;
                };
                ::testing::AddGlobalTestEnvironment(new Removal(candidate));
                return candidate.string() + "/";
            }
            if (error) ADD_FAILURE() << "no scratch folder: " << error.message();
            if (error) return fs::temp_directory_path().string() + "/";
        }
    }();
    return folder;
}

// A file of that name in it.
inline std::string ScratchFile(const std::string& name) {
    return ScratchFolder() + name;
}

}  // namespace testsupport
