#pragma once
// The protocol file of a check-log slot: opened for appending, never
// truncated; every write goes straight to the operating system, so a program
// that is killed loses nothing already written.

#include <cstddef>

namespace chklog {

// Opens (creating when missing) the file of the Windows-1251 name for reading
// and appending. A handle > 0, or -1 when it cannot be opened or is not a
// regular file (a FIFO or a device would hold the program on a write).
int openProtocolFile(const char* name);
// Writes all length bytes at the end of the file, or none of them: a write
// that stops part way (a full disk) is cut off again, so that later messages
// never follow a torn one. 0, or the errno of the failure.
int appendToProtocolFile(int file, const char* text, std::size_t length);
// Syncs the file to disk and closes it.
void closeProtocolFile(int file);

} // namespace chklog
