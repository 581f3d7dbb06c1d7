#include "sim/bench/resource_name.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <optional>
#include <vector>

namespace tk6v::sim {

namespace {

std::string upperCase(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::vector<std::string_view> splitParts(std::string_view name) {
    std::vector<std::string_view> parts;
    for (std::size_t begin = 0;;) {
        const std::size_t end = name.find("::", begin);
        parts.push_back(name.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin));
        if (end == std::string_view::npos)
            return parts;
        begin = end + 2;
    }
}

// A number written in decimal, or in hexadecimal after "0x" where hex is true.
std::optional<std::uint64_t> numberOf(std::string_view s, bool hex = false) {
    int base = 10;
    if (hex && s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        base = 16;
    }
    if (s.empty() || (base == 10 && !isDigit(s.front())))
        return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value, base);
    if (error != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return value;
}

std::string hexOf(std::uint64_t n) {
    char digits[16];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), n, 16).ptr;
    return "0X" + upperCase(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

// The name's canonical form, or none when it is not an instrument name of the
// grammar this file covers.
std::optional<std::string> standardForm(std::string_view name) {
    std::vector<std::string_view> parts = splitParts(name);
    const std::string_view head = parts.front();
    std::size_t boardAt = 0;
    while (boardAt < head.size() && !isDigit(head[boardAt]))
        ++boardAt;
    const std::string intf = upperCase(head.substr(0, boardAt));
    std::uint64_t board = 0;
    if (boardAt < head.size()) {
        const auto n = numberOf(head.substr(boardAt));
        if (!n)
            return std::nullopt;
        board = *n;
    }
    parts.erase(parts.begin());
    if (!parts.empty() && upperCase(parts.back()) == "INSTR")
        parts.pop_back();
    for (std::string_view p : parts)
        if (p.empty())
            return std::nullopt;

    const std::string prefix = intf + std::to_string(board) + "::";
    const auto optionalNumber = [&](std::size_t index) -> std::optional<std::uint64_t> {
        return index < parts.size() ? numberOf(parts[index]) : std::optional<std::uint64_t>(0);
    };
    // A trailing number that is 0 names the same as none.
    const auto trailing = [](std::uint64_t n) { return n == 0 ? std::string() : "::" + std::to_string(n); };

    if (intf == "VXI" || intf == "GPIB-VXI") {
        const std::size_t allowed = intf == "VXI" ? 1 : 2;
        const auto la = !parts.empty() && parts.size() <= allowed ? numberOf(parts[0]) : std::nullopt;
        if (!la || optionalNumber(1) != 0u)
            return std::nullopt;
        return prefix + std::to_string(*la) + "::INSTR";
    }
    if (intf == "GPIB" || intf == "PXI") {
        if (parts.empty() || parts.size() > 2)
            return std::nullopt;
        const auto address = numberOf(parts[0]);
        const auto sub = optionalNumber(1);
        if (!address || !sub)
            return std::nullopt;
        return prefix + std::to_string(*address) + trailing(*sub) + "::INSTR";
    }
    if (intf == "USB") {
        if (parts.size() != 3 && parts.size() != 4)
            return std::nullopt;
        const auto maker = numberOf(parts[0], true);
        const auto model = numberOf(parts[1], true);
        const auto usbInterface = optionalNumber(3);
        if (!maker || !model || !usbInterface)
            return std::nullopt;
        return prefix + hexOf(*maker) + "::" + hexOf(*model) + "::" + upperCase(parts[2]) + trailing(*usbInterface) +
               "::INSTR";
    }
    if (intf == "TCPIP") {
        if (parts.empty() || parts.size() > 2)
            return std::nullopt;
        const std::string device = parts.size() == 2 ? upperCase(parts[1]) : "INST0";
        return prefix + upperCase(parts[0]) + "::" + device + "::INSTR";
    }
    if (intf == "ASRL") {
        if (!parts.empty())
            return std::nullopt;
        return prefix + "INSTR";
    }
    return std::nullopt;
}

} // namespace

std::string canonicalResourceName(std::string_view name) {
    if (auto standard = standardForm(name))
        return *std::move(standard);
    return upperCase(name);
}

} // namespace tk6v::sim
