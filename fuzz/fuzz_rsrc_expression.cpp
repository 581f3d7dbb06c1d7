// The resource-expression matcher on any bytes: the expression up to the first
// line feed, then the resource name. Compiling and matching never crash or hang,
// and an expression that is the name's own letters matches it in either case.

#include "sim/visa/rsrc_expression.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

bool isPlain(std::string_view s) {
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != ':')
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto cut = input.find('\n');
    const std::string_view expr = input.substr(0, cut);
    const std::string_view name = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);
    if (const auto compiled = tk6v::visa::ResourceExpression::compile(expr))
        compiled->matches(name);
    if (isPlain(name) && !name.empty()) {
        std::string upper(name);
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const auto literal = tk6v::visa::ResourceExpression::compile(upper);
        if (!literal || !literal->matches(name))
            __builtin_trap();
    }
    return 0;
}
