/*
 * Takes resource names apart and checks them against the bench. Parsing looks the name up on the
 * bench and derives board and class from the name the bench lists, not from the client's spelling.
 * The shape check runs only after a failed lookup, to choose between the two error codes.
 */
#include "sim/visa_library/resource_names.h"

#include <array>
#include <cstring>
#include <mutex>

#include "sim/bench/bench.h"
#include "sim/visa/object_table.h"

namespace tk6v::visa::library {
namespace {

void copyText(ViChar* out, std::string_view text) {
    if (out == nullptr)
        return;
    // Longer text is cut so that the terminator still fits within VI_FIND_BUFLEN characters.
    const std::size_t n = std::min(text.size(), std::size_t{VI_FIND_BUFLEN} - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// An interface the standard names, an optional board number, then parts of
// printable characters without ':' each after "::".
bool hasTheStandardShape(std::string_view name) {
    // The first matching prefix wins, so "gpib-vxi" must precede "gpib"; otherwise "gpib-vxi0::1"
    // would leave "-vxi0::1" and be refused.
    static constexpr std::array<std::string_view, 7> kInterfaces = {"gpib-vxi", "gpib",  "vxi", "asrl",
                                                                    "pxi",      "tcpip", "usb"};
    const std::string folded = foldCase(name);
    std::string_view rest;
    for (std::string_view intf : kInterfaces)
        if (folded.starts_with(intf)) {
            rest = std::string_view(folded).substr(intf.size());
            break;
        }
    // A null data pointer means no interface matched; a match that uses up the whole name leaves
    // an empty view with a non-null pointer.
    if (rest.data() == nullptr)
        return false;
    while (!rest.empty() && isDigit(rest.front()))
        rest.remove_prefix(1);
    if (rest.empty())
        return false;
    while (!rest.empty()) {
        if (!rest.starts_with("::"))
            return false;
        rest.remove_prefix(2);
        // Without a further colon, find gives npos and the part runs to the end. An empty part, as
        // after a trailing "::", is refused, and a single colon fails the "::" test on the next
        // round.
        const std::size_t end = std::min(rest.find(':'), rest.size());
        if (end == 0)
            return false;
        for (char c : rest.substr(0, end))
            if (c <= ' ' || c > '~')
                return false;
        rest.remove_prefix(end);
    }
    return true;
}

} // namespace

// Reads the digits just before the first "::": "GPIB12::5::INSTR" gives 12, and a name without
// digits there gives 0.
ViUInt16 boardOf(std::string_view canonicalName) {
    const std::size_t end = std::min(canonicalName.find("::"), canonicalName.size());
    std::size_t begin = end;
    while (begin > 0 && isDigit(canonicalName[begin - 1]))
        --begin;
    unsigned board = 0;
    // Stopping once the value passes 0xFFFF keeps a long run of digits from overflowing; such a
    // number, 70000 for example, yields 0.
    for (std::size_t i = begin; i < end && board <= 0xFFFF; ++i)
        board = board * 10 + static_cast<unsigned>(canonicalName[i] - '0');
    return board > 0xFFFF ? 0 : static_cast<ViUInt16>(board);
}

std::string classOf(std::string_view canonicalName) {
    // The last separator counts: "GPIB0::5::INSTR" gives "INSTR", and a name without one gives an
    // empty class.
    const std::size_t last = canonicalName.rfind("::");
    return last == std::string_view::npos ? std::string() : std::string(canonicalName.substr(last + 2));
}

ViStatus parseResource(ViSession rm, ViConstRsrc name, ViUInt16* intfType, ViUInt16* intfNum, ViChar rsrcClass[],
                       ViChar expandedName[], ViChar alias[]) {
    ObjectTable& table = objectTable();
    std::lock_guard guard(table.mutex());
    if (table.find(rm, Object::Kind::Manager) == nullptr)
        return VI_ERROR_INV_OBJECT;
    if (name == nullptr)
        return VI_ERROR_INV_RSRC_NAME;
    sim::Bench* bench = sim::tryActiveBench(nullptr);
    if (bench == nullptr)
        return VI_ERROR_SYSTEM_ERROR;
    const sim::VisaResource* resource = bench->findResource(name);
    if (resource == nullptr)
        return hasTheStandardShape(name) ? VI_ERROR_RSRC_NFOUND : VI_ERROR_INV_RSRC_NAME;
    // Every check is behind at this point, so a failing call leaves the client's outputs
    // untouched.
    if (intfType != nullptr)
        *intfType = static_cast<ViUInt16>(resource->interface);
    if (intfNum != nullptr)
        *intfNum = boardOf(resource->resource);
    copyText(rsrcClass, classOf(resource->resource));
    copyText(expandedName, resource->resource);
    // The bench knows no aliases.
    copyText(alias, "");
    return VI_SUCCESS;
}

} // namespace tk6v::visa::library
