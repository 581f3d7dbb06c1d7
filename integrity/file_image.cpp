/*
 * Loads a file whole into memory and reports the outcome in a status that starts as Unreadable, so
 * a null name or a failed open returns at once.
 */
#include "integrity/file_image.h"

#include <limits>
#include <new>

#include "platform/os/files.h"

namespace tk6v::integrity {

FileImage readFileImage(const char* name, std::int64_t minimumSize) {
    FileImage image;
    if (!name)
        return image;
    auto file = os::BinaryFile::open(name, os::BinaryFile::Mode::Read);
    if (!file)
        return image;
    const std::int64_t size = file->size();
    if (size <= 0 || size < minimumSize) {
        image.status = FileImage::Status::TooShort;
        return image;
    }
    if (static_cast<std::uint64_t>(size) > std::numeric_limits<std::size_t>::max() - kImageSlack) {
        image.status = FileImage::Status::NoMemory;
        return image;
    }
    const auto capacity = static_cast<std::size_t>(size);
    // The trailing () zeroes the buffer, so whatever follows the bytes read is 0x00, even after a
    // short read.
    image.bytes.reset(new (std::nothrow) std::uint8_t[capacity + kImageSlack]());
    if (!image.bytes) {
        image.status = FileImage::Status::NoMemory;
        return image;
    }
    // A read may deliver less than asked; zero ends the loop, leaving length below capacity.
    while (image.length < capacity) {
        const std::size_t n = file->read(image.bytes.get() + image.length, capacity - image.length);
        if (n == 0)
            break;
        image.length += n;
    }
    image.status = FileImage::Status::Read;
    return image;
}

} // namespace tk6v::integrity
