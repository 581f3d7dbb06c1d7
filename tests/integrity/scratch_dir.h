#pragma once
// A directory of its own for one test, removed afterwards, with helpers that
// write and read files by their names in the file system's encoding.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

#if defined(_WIN32)
#include <process.h>
#else
#include <unistd.h>
#endif

namespace tk6v::testing {

class ScratchDir {
public:
    ScratchDir() {
        static std::atomic<int> counter{0};
        path_ = std::filesystem::temp_directory_path() /
                ("tk6v-integrity-" + std::to_string(processId()) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Creates the directories on the way; returns the file's full name (UTF-8).
    std::string write(const std::string& relative, const std::string& content) const {
        const auto file = path_ / utf8(relative);
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
        return utf8(file);
    }

    std::string mkdir(const std::string& relative) const {
        std::filesystem::create_directories(path_ / utf8(relative));
        return utf8(path_ / utf8(relative));
    }

private:
#if defined(_WIN32)
    static int processId() {
        return ::_getpid();
    }
#else
    static int processId() {
        return ::getpid();
    }
#endif
    // Test sources write names in UTF-8, which a narrow path on Windows is not.
    static std::filesystem::path utf8(const std::string& name) {
        return std::u8string(name.begin(), name.end());
    }
    static std::string utf8(const std::filesystem::path& p) {
        const std::u8string name = p.u8string();
        return std::string(name.begin(), name.end());
    }

    std::filesystem::path path_;
};

// file in UTF-8.
inline std::string readAll(const std::string& file) {
    std::ifstream in(std::filesystem::path(std::u8string(file.begin(), file.end())), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace tk6v::testing
