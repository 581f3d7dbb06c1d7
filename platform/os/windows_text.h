#pragma once
// Texts and names for the Windows forms of the OS layer.

#include <windows.h>

#include <string>
#include <string_view>

namespace tk6v::os::windows {

// A Windows-1251 name as the wide characters of the system's wide calls, so
// that Cyrillic names work whatever the machine's ANSI code page is.
std::wstring wideName(std::string_view cp1251);

// Wide text as Windows-1251; characters it lacks become '?'.
std::string fromWide(std::wstring_view wide);

// The system's text of an error code, without its trailing line break.
std::string errorText(DWORD code);

} // namespace tk6v::os::windows
