#pragma once
// The file library of this OS for texts that cross a C interface: every name is
// Windows-1251 and is converted only here, when the file is reached: to UTF-8
// for the file system, or on Windows to the wide characters of its wide calls.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tk6v::os {

// What ends a directory in a full name, and the separator a name is formed
// with: on Windows only the backslash; elsewhere "/", with "\\" also taken for
// names kept in the Windows form.
#if defined(_WIN32)
inline constexpr char kDirectorySeparator = '\\';
inline constexpr std::string_view kDirectoryEnds = "\\";
#else
inline constexpr char kDirectorySeparator = '/';
inline constexpr std::string_view kDirectoryEnds = "/\\";
#endif

#if !defined(_WIN32)
// A Windows-1251 name in the file system's encoding, UTF-8. (The Windows form
// calls the wide functions instead.)
std::string nativeName(std::string_view name);
#endif

// The existence-and-size query: 1 when a regular file of that name exists (its
// size written to size, which may be null), 0 when there is none, or a negative
// error (-errno) when the file system cannot tell. A name that cannot lead to a
// file (missing or inaccessible directory, a name too long) counts as none.
int getFileInfo(std::string_view name, std::int64_t* size);

// A regular file opened in binary mode; closes itself.
class BinaryFile {
public:
    enum class Mode {
        Read,
        Update, // writing from the start, neither truncating nor appending
    };

    static std::optional<BinaryFile> open(std::string_view name, Mode mode);

    std::int64_t size() const { return size_; }
    bool seek(std::int64_t offset);
    // Reads up to length bytes; fewer at the end of the file or on an error.
    std::size_t read(void* dest, std::size_t length);
    bool write(const void* data, std::size_t length);
    // Flushes and closes, the last call on the file; false when the data did not
    // reach the file.
    bool close();

private:
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    BinaryFile(std::FILE* f, std::int64_t size) : file_(f), size_(size) {}

    std::unique_ptr<std::FILE, Closer> file_;
    std::int64_t size_;
};

} // namespace tk6v::os
