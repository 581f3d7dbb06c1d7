/*
 * Opens the first library in a list that Windows can load and looks up functions in it by name. It
 * never calls FreeLibrary, so the addresses it hands out stay valid.
 */
#include "platform/visa/shared_library.h"

#include <windows.h>

#include "platform/os/windows_text.h"

namespace tk6v::platform {

std::optional<SharedLibrary> SharedLibrary::openFirst(std::string_view what, const std::vector<std::string>& names,
                                                      std::string& error) {
    std::string tried;
    for (const std::string& name : names) {
        if (HMODULE handle = LoadLibraryA(name.c_str()))
            return SharedLibrary(reinterpret_cast<void*>(handle), std::string(what), name);
        tried += (tried.empty() ? "" : "; ") + name + ": " + os::windows::errorText(GetLastError());
    }
    // Reached only when no name loaded; an empty list gives "no VISA library found (tried )".
    error = "no " + std::string(what) + " library found (tried " + tried + ")";
    return std::nullopt;
}

// On success error keeps its old text, so callers must test the returned address.
void* SharedLibrary::function(const char* function, std::string& error) const {
    void* address = reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), function));
    if (address == nullptr)
        error = what_ + " library " + name_ + " has no function " + function;
    return address;
}

} // namespace tk6v::platform
