#pragma once
// The protocol file of a check-log slot: opened for appending, never
// truncated; every write goes straight to the operating system, so a program
// that is killed loses nothing already written.

#include <cstddef>

namespace chklog {

// Opens (creating when missing) the file of the Windows-1251 name for reading
// and appending. A handle > 0, or -1 when it cannot be opened.
int openProtocolFile(const char* name);
// Writes all length bytes at the end of the file; a failed write is dropped.
void appendToProtocolFile(int file, const char* text, std::size_t length);
// Syncs the file to disk and closes it.
void closeProtocolFile(int file);

} // namespace chklog
