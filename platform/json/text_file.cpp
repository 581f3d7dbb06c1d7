/*
 * Turns the outcome of os::readRegularFile into either the file's text or a TextFileError that
 * gives the reason.
 */
#include "platform/json/text_file.h"

#include "platform/os/regular_file.h"

namespace tk6v::json {

namespace {

// Whole multiples of 1 MiB print as MiB: 67108864 gives "64 MiB", 1500 gives "1500 bytes".
std::string sizeText(std::size_t bytes) {
    return bytes % (1u << 20) == 0 ? std::to_string(bytes >> 20) + " MiB" : std::to_string(bytes) + " bytes";
}

} // namespace

std::string readTextFile(const std::filesystem::path& file, std::size_t limit) {
    std::string text, why;
    switch (os::readRegularFile(file, limit, text, why)) {
    case os::ReadRefusal::None: return text;
    case os::ReadRefusal::SystemError: throw TextFileError(why);
    case os::ReadRefusal::Directory: throw TextFileError("a directory, not a file");
    case os::ReadRefusal::NotRegular: throw TextFileError("not a regular file");
    case os::ReadRefusal::TooLarge: break;
    }
    // Reached only from TooLarge, the one case that breaks.
    throw TextFileError("larger than " + sizeText(limit));
}

} // namespace tk6v::json
