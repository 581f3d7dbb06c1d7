/*
 * Queries and opens files through stat and C streams, converting each name to UTF-8 just before
 * the call. Opening goes through getFileInfo first and then checks the opened stream itself.
 */
#include "platform/os/files.h"

#include <cerrno>
#include <sys/stat.h>

#include "platform/text/cp1251.h"

namespace tk6v::os {

std::string nativeName(std::string_view name) {
    return text::toUtf8(name);
}

int getFileInfo(std::string_view name, std::int64_t* size) {
    struct stat st {};
    if (::stat(nativeName(name).c_str(), &st) != 0) {
        switch (errno) {
        case ENOENT:
        case ENOTDIR:
        case EACCES:
        case ENAMETOOLONG:
        case ELOOP: return 0;
        // Negated so that an error cannot be mistaken for the answers 0 and 1; an errno of 5 comes
        // back as -5.
        default: return errno > 0 ? -errno : -1;
        }
    }
    if (!S_ISREG(st.st_mode))
        return 0;
    if (size)
        *size = static_cast<std::int64_t>(st.st_size);
    return 1;
}

std::optional<BinaryFile> BinaryFile::open(std::string_view name, Mode mode) {
    // Asked first, so that opening a pipe or a device never waits for a peer.
    if (getFileInfo(name, nullptr) != 1)
        return std::nullopt;
    std::FILE* f = std::fopen(nativeName(name).c_str(), mode == Mode::Read ? "rb" : "r+b");
    if (!f)
        return std::nullopt;
    // The name may have come to mean another file since the first check, so type and size are
    // taken from the open descriptor.
    struct stat st {};
    if (::fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(f);
        return std::nullopt;
    }
    return BinaryFile(f, static_cast<std::int64_t>(st.st_size));
}

bool BinaryFile::seek(std::int64_t offset) {
    return offset >= 0 && ::fseeko(file_.get(), static_cast<off_t>(offset), SEEK_SET) == 0;
}

} // namespace tk6v::os
