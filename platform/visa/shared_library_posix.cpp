#include "platform/visa/shared_library.h"

#include <dlfcn.h>

namespace tk6v::platform {

namespace {

// The loader's reason, without the name it starts with when it names the file
// itself (a missing dependency is named instead, and kept).
std::string loaderReason(const std::string& name) {
    const char* text = dlerror();
    std::string reason = text != nullptr ? text : "not loaded";
    const std::string lead = name + ": ";
    if (reason.rfind(lead, 0) == 0)
        reason.erase(0, lead.size());
    return reason;
}

} // namespace

std::optional<SharedLibrary> SharedLibrary::openFirst(std::string_view what, const std::vector<std::string>& names,
                                                      std::string& error) {
    std::string tried;
    for (const std::string& name : names) {
        // Every function now: a library that lacks one is refused at start,
        // not when the call is first made.
        if (void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL))
            return SharedLibrary(handle, std::string(what), name);
        tried += (tried.empty() ? "" : "; ") + name + ": " + loaderReason(name);
    }
    error = "no " + std::string(what) + " library found (tried " + tried + ")";
    return std::nullopt;
}

void* SharedLibrary::function(const char* function, std::string& error) const {
    void* address = dlsym(handle_, function);
    if (address == nullptr)
        error = what_ + " library " + name_ + " has no function " + function;
    return address;
}

} // namespace tk6v::platform
