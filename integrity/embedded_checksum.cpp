// The embedded checksum field: marker, eight hexadecimal digits, 0x00. The
// digits hold the CRC-32 of the whole file with those eight characters read as
// "0", so the file can carry its own checksum.

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "integrity/QvantCRC32.h"
#include "integrity/file_image.h"
#include "math/file_fields.h"
#include "platform/os/files.h"

namespace {

using tk6v::integrity::FileImage;
namespace ff = tk6v::file_fields;

constexpr std::int64_t kMinimumStampedSize = 20;
// The stamping rewrites the file from its start to this far past the digits.
constexpr std::size_t kRewrittenPastDigits = 32;
constexpr std::size_t npos = static_cast<std::size_t>(-1);

std::uint32_t crcOf(const FileImage& image) {
    return Crc32(image.bytes.get(), image.length);
}

// The first marker that is followed by at least one byte of the content.
std::size_t findMarker(const FileImage& image) {
    if (image.length <= ff::kMarkerSize)
        return npos;
    const std::string_view content(reinterpret_cast<const char*>(image.bytes.get()), image.length - 1);
    const auto at = content.find(std::string_view(ff::crcMarker.data(), ff::kMarkerSize));
    return at == std::string_view::npos ? npos : at;
}

struct HexNumber {
    std::uint32_t value;
    std::size_t consumed; // characters the parse took, blanks, sign and prefix included
};

constexpr bool isBlank(std::uint8_t c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

constexpr int hexDigit(std::uint8_t c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The standard unsigned parse in base 16 into 32 bits: leading blanks, a sign
// and a "0x" prefix; an overflow gives all bits set, a minus sign the negation;
// nothing is consumed when no digit follows. The text ends at a 0x00 within
// available bytes.
HexNumber parseHex(const std::uint8_t* text, std::size_t available) {
    std::size_t p = 0;
    while (p < available && isBlank(text[p]))
        ++p;
    const bool negative = p < available && text[p] == '-';
    if (p < available && (text[p] == '+' || text[p] == '-'))
        ++p;
    if (p + 2 < available && text[p] == '0' && (text[p + 1] == 'x' || text[p + 1] == 'X') && hexDigit(text[p + 2]) >= 0)
        p += 2;
    const std::size_t digits = p;
    std::uint32_t value = 0;
    bool overflow = false;
    for (; p < available && hexDigit(text[p]) >= 0; ++p) {
        overflow = overflow || value > 0x0FFFFFFFu;
        value = (value << 4) | static_cast<std::uint32_t>(hexDigit(text[p]));
    }
    if (p == digits)
        return {0, 0};
    if (overflow)
        return {0xFFFFFFFFu, p};
    return {negative ? 0u - value : value, p};
}

// Writes the eight upper-case digits of value and a 0x00 at digits.
void writeDigits(std::uint8_t* digits, std::uint32_t value) {
    char text[ff::kDigitCount + 1];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
    std::copy(text, text + sizeof text, digits);
}

} // namespace

extern "C" uint32_t GetFileCRC32(const char* fileName) {
    const FileImage image = tk6v::integrity::readFileImage(fileName, 1);
    switch (image.status) {
    case FileImage::Status::Read: return crcOf(image);
    case FileImage::Status::NoMemory: return 0xFFFFFFFFu;
    default: return 0;
    }
}

extern "C" int32_t CheckFileInternalCRC32(const char* fileName, uint32_t* storedCrc, uint32_t* computedCrc,
                                          uint32_t* fileCrc) {
    if (storedCrc)
        *storedCrc = 0;
    if (computedCrc)
        *computedCrc = 0;
    FileImage image = tk6v::integrity::readFileImage(fileName, 1);
    if (image.status != FileImage::Status::Read)
        return -1;
    if (fileCrc)
        *fileCrc = crcOf(image);
    const std::size_t marker = findMarker(image);
    std::uint32_t stored = 0;
    if (marker != npos) {
        std::uint8_t* digits = image.bytes.get() + marker + ff::kMarkerSize;
        const std::size_t available = image.length + tk6v::integrity::kImageSlack - (marker + ff::kMarkerSize);
        const HexNumber number = parseHex(digits, available);
        stored = number.value;
        std::fill(digits, digits + number.consumed, static_cast<std::uint8_t>('0'));
    }
    const std::uint32_t computed = crcOf(image);
    if (storedCrc)
        *storedCrc = stored;
    if (computedCrc)
        *computedCrc = computed;
    if (marker == npos)
        return -1;
    return computed == stored ? 0 : 1;
}

extern "C" int32_t SetupFileInternalCRC32(const char* fileName) {
    FileImage image = tk6v::integrity::readFileImage(fileName, kMinimumStampedSize);
    if (image.status != FileImage::Status::Read)
        return -1;
    const std::size_t marker = findMarker(image);
    if (marker == npos)
        return -1;
    const std::size_t digitsAt = marker + ff::kMarkerSize;
    // Digits cut off by the end of the file could never check.
    if (digitsAt + ff::kDigitCount > image.length)
        return -1;
    std::uint8_t* digits = image.bytes.get() + digitsAt;
    writeDigits(digits, 0);
    writeDigits(digits, crcOf(image));
    auto file = tk6v::os::BinaryFile::open(fileName, tk6v::os::BinaryFile::Mode::Update);
    if (!file)
        return -1;
    const std::size_t rewritten = std::min(digitsAt + kRewrittenPastDigits, image.length);
    const bool written = file->write(image.bytes.get(), rewritten);
    return file->close() && written ? 0 : -1;
}
