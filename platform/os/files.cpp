/*
 * The part of BinaryFile that standard C streams cover alike on every system.
 */
#include "platform/os/files.h"

namespace tk6v::os {

std::size_t BinaryFile::read(void* dest, std::size_t length) {
    return std::fread(dest, 1, length, file_.get());
}

bool BinaryFile::write(const void* data, std::size_t length) {
    return std::fwrite(data, 1, length, file_.get()) == length;
}

// Ownership is released before fclose, so the destructor cannot close the stream again.
bool BinaryFile::close() {
    return file_ && std::fclose(file_.release()) == 0;
}

} // namespace tk6v::os
