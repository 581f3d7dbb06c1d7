#include "records/spool.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace tk6v::records {

namespace {

constexpr const char* kSuffix = ".json";
// Twenty digits hold the largest 64-bit number, 18446744073709551615, and padding to that width
// makes sorting by name the same as sorting by number.
constexpr int kNameDigits = 20;

std::optional<std::uint64_t> placeOf(const std::filesystem::path& file) {
    const std::string stem = file.stem().string();
    if (file.extension() != kSuffix || stem.size() != kNameDigits ||
        stem.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoull(stem);
}

std::string nameOf(std::uint64_t place) {
    char name[kNameDigits + 8];
    std::snprintf(name, sizeof name, "%020llu%s", static_cast<unsigned long long>(place), kSuffix);
    return name;
}

// Writes and flushes to the disk, so a record survives a power cut once append returns.
bool writeDurably(const std::filesystem::path& file, const std::string& text) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    std::size_t done = 0;
    // write may take only part of the text, so each pass resumes at done.
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    const bool synced = ::fdatasync(fd) == 0;
    return ::close(fd) == 0 && synced;
}

// The directory's own entry for a new name reaches the disk only with the
// directory: without this a record may be gone after a power cut on ext4.
bool syncDirectory(const std::filesystem::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
}

} // namespace

Spool::Spool(std::filesystem::path dir) : dir_(std::move(dir)) {
    // With files 3 and 7 waiting, next_ becomes 8; with none, or no directory yet, it stays 1.
    for (const auto& file : pending())
        next_ = std::max(next_, placeOf(file).value_or(0) + 1);
    // A temporary file of a program that ended before linking it holds no
    // record anyone waits for.
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(dir_, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(".tmp-", 0) != 0)
            continue;
        const long pid = std::strtol(name.c_str() + 5, nullptr, 10);
        // Signal 0 only tests for the process. ESRCH means it is gone; EPERM would mean it runs
        // under another user, so its file stays.
        if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            std::filesystem::remove(it->path(), ec);
    }
}

std::optional<std::filesystem::path> Spool::append(const std::string& text, std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(dir_, ec);
    // The temporary name is this process's own; the final name is taken only
    // when free, so two programs on one spool never overwrite each other.
    const std::filesystem::path temporary = dir_ / (".tmp-" + std::to_string(::getpid()) + "-" + nameOf(next_));
    if (!writeDurably(temporary, text)) {
        error = "cannot write the spool file " + temporary.string();
        std::filesystem::remove(temporary, ec);
        return std::nullopt;
    }
    for (;;) {
        const std::filesystem::path file = dir_ / nameOf(next_++);
        if (::link(temporary.c_str(), file.c_str()) == 0) {
            std::filesystem::remove(temporary, ec);
            if (syncDirectory(dir_))
                return file;
            error = "cannot flush the spool directory " + dir_.string() + ": " + std::strerror(errno);
            std::filesystem::remove(file, ec);
            return std::nullopt;
        }
        if (errno != EEXIST) {
            error = "cannot write the spool file " + file.string() + ": " + std::strerror(errno);
            std::filesystem::remove(temporary, ec);
            return std::nullopt;
        }
    }
}

std::vector<std::filesystem::path> Spool::pending() const {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(dir_, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec))
        if (placeOf(it->path()))
            files.push_back(it->path());
    std::sort(files.begin(), files.end());
    return files;
}

// 00000000000000000007.json becomes 00000000000000000007.bad, which placeOf refuses. A failed
// rename is not reported, and the file then stays in line.
void Spool::setAside(const std::filesystem::path& file) {
    std::error_code ec;
    std::filesystem::rename(file, std::filesystem::path(file).replace_extension(".bad"), ec);
}

// nullopt means the file could not be opened; an empty file gives an empty string.
std::optional<std::string> Spool::read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void Spool::remove(const std::filesystem::path& file) {
    std::error_code ec;
    std::filesystem::remove(file, ec);
}

} // namespace tk6v::records
