#pragma once
// An installed shared library loaded at run time: the first file of a list
// that the loader finds, then its functions looked up by name. The library
// stays loaded for the rest of the process, as the calls into it may.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tk6v::platform {

class SharedLibrary {
public:
    // The first of names the loader opens; none, with each name's reason from
    // the loader in error, when none opens ("no VISA library found (tried
    // libvisa.so.0: wrong ELF class: ELFCLASS32; libvisa.so: cannot open shared
    // object file: No such file or directory)").
    static std::optional<SharedLibrary> openFirst(std::string_view what, const std::vector<std::string>& names,
                                                  std::string& error);

    const std::string& name() const { return name_; }

    // The function of that name, or null with the reason in error
    // ("VISA library libvisa.so.0 has no function viClear").
    void* function(const char* function, std::string& error) const;

    // Points slot at the function of that name; false, with the reason, when missing.
    template <typename Function>
    bool resolve(const char* function, Function*& slot, std::string& error) const {
        void* address = this->function(function, error);
        slot = reinterpret_cast<Function*>(address);
        return address != nullptr;
    }

private:
    SharedLibrary(void* handle, std::string what, std::string name)
        : handle_(handle), what_(std::move(what)), name_(std::move(name)) {}

    void* handle_;
    std::string what_;
    std::string name_;
};

} // namespace tk6v::platform
