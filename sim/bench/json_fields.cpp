#include "sim/bench/json_fields.h"

#include "sim/bench/json_lines.h"

#include <algorithm>
#include <cmath>

namespace tk6v::sim {

namespace {

// Deeper than any bench or state file goes; see firstTooDeep.
constexpr std::size_t kMaxNesting = 64;

// nlohmann's message after its own "parse error at line L, column C: " prefix.
std::string syntaxDetail(const std::string& what) {
    const auto column = what.find("column ");
    if (column != std::string::npos) {
        const auto colon = what.find(": ", column);
        if (colon != std::string::npos)
            return what.substr(colon + 2);
    }
    return what;
}

// Returns -1 for a character that is not a hexadecimal digit; callers must test for it before they
// use the value.
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

Fields Fields::parse(const std::string& text, const std::string& fileName) {
    auto doc = std::make_shared<Document>();
    doc->fileName = fileName;
    if (const auto at = firstTooDeep(text, kMaxNesting))
        throw FieldError(fileName + ":" + std::to_string(lineAtOffset(text, *at)) + ": values nested deeper than " +
                         std::to_string(kMaxNesting) + " levels");
    try {
        doc->root = nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
        const std::size_t at = e.byte == 0 ? 0 : e.byte - 1;
        throw FieldError(fileName + ":" + std::to_string(lineAtOffset(text, at)) + ": " + syntaxDetail(e.what()));
    }
    doc->lines = valueLines(text);
    const nlohmann::json* root = &doc->root;
    return Fields(std::move(doc), root, "");
}

int Fields::line() const {
    const auto it = doc_->lines.find(path_);
    return it == doc_->lines.end() ? 1 : it->second;
}

std::string Fields::memberPath(const std::string& key) const { return path_ + "." + key; }

void Fields::failAt(const std::string& path, int line, const std::string& message) const {
    const std::string shown = path.empty() ? "top level" : path[0] == '.' ? path.substr(1) : path;
    throw FieldError(doc_->fileName + ":" + std::to_string(line) + ": " + shown + ": " + message);
}

void Fields::failHere(const std::string& message) const { failAt(path_, line(), message); }

void Fields::fail(const std::string& key, const std::string& message) const {
    const std::string p = memberPath(key);
    const auto it = doc_->lines.find(p);
    // A missing field has no line of its own; the error then shows the line of the object that
    // lacks it, but still the path of the field.
    failAt(p, it == doc_->lines.end() ? line() : it->second, message);
}

void Fields::expectObject() const {
    if (!value_->is_object())
        failHere("expected an object");
}

void Fields::allowOnly(std::initializer_list<const char*> names) const {
    for (const auto& [key, value] : value_->items())
        if (std::none_of(names.begin(), names.end(), [&](const char* n) { return key == n; }))
            fail(key, "unknown field");
}

bool Fields::has(const std::string& key) const { return value_->is_object() && value_->contains(key); }

std::vector<std::string> Fields::keys() const {
    std::vector<std::string> out;
    for (const auto& [key, value] : value_->items())
        out.push_back(key);
    return out;
}

Fields Fields::member(const std::string& key) const {
    expectObject();
    const auto it = value_->find(key);
    if (it == value_->end())
        fail(key, "missing field");
    return Fields(doc_, &*it, memberPath(key));
}

std::optional<Fields> Fields::optionalMember(const std::string& key) const {
    // The order matters: operator[] on a const object is undefined for a missing key, so has must
    // answer first.
    if (!has(key) || (*value_)[key].is_null())
        return std::nullopt;
    return member(key);
}

std::vector<Fields> Fields::elements() const {
    if (!value_->is_array())
        failHere("expected an array");
    std::vector<Fields> out;
    // Element paths append the index, as in ".crates[0]", and members of the element append to
    // that.
    for (std::size_t i = 0; i < value_->size(); ++i)
        out.push_back(Fields(doc_, &(*value_)[i], path_ + "[" + std::to_string(i) + "]"));
    return out;
}

// Both bounds are inclusive, and max must not be negative because it is converted to unsigned
// below. A number written with a fraction, even 5.0, is not an integer here.
std::int64_t Fields::asInteger(std::int64_t min, std::int64_t max) const {
    const std::string range = "expected an integer from " + std::to_string(min) + " to " + std::to_string(max);
    if (!value_->is_number_integer())
        failHere(range);
    if (value_->is_number_unsigned()) {
        // The parser keeps every integer of 0 and above unsigned: both bounds apply here too.
        const auto u = value_->get<std::uint64_t>();
        // The test min > 0 keeps a negative bound out of the cast. With min -1 the cast would give
        // 18446744073709551615, and a valid slot 5 would be refused as too small.
        if (u > static_cast<std::uint64_t>(max) || (min > 0 && u < static_cast<std::uint64_t>(min)))
            failHere(range);
        return static_cast<std::int64_t>(u);
    }
    const auto v = value_->get<std::int64_t>();
    if (v < min || v > max)
        failHere(range);
    return v;
}

double Fields::asNumber() const {
    // Integers are accepted as well and converted to double.
    if (!value_->is_number() || !std::isfinite(value_->get<double>()))
        failHere("expected a number");
    return value_->get<double>();
}

std::string Fields::asString() const {
    if (!value_->is_string())
        failHere("expected a text");
    return value_->get<std::string>();
}

std::int64_t Fields::integer(const std::string& key, std::int64_t min, std::int64_t max) const {
    return member(key).asInteger(min, max);
}

std::int64_t Fields::integerOr(const std::string& key, std::int64_t fallback, std::int64_t min,
                               std::int64_t max) const {
    // The fallback is returned as it is, without a check against min and max.
    return has(key) ? integer(key, min, max) : fallback;
}

std::uint16_t Fields::code16(const std::string& key) const {
    const Fields f = member(key);
    if (f.isString()) {
        const std::string s = f.asString();
        std::uint32_t v = 0;
        // Allows "0x" and one to four digits, so v cannot exceed 16 bits. "0x010D" gives 1 * 256 +
        // 0 * 16 + 13 = 269.
        bool ok = s.size() > 2 && s.size() <= 6 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
        for (std::size_t i = 2; ok && i < s.size(); ++i) {
            const int d = hexValue(s[i]);
            ok = d >= 0;
            // After a bad digit v is meaningless, but ok is false by then, which ends the loop and
            // throws before v is returned.
            v = v * 16 + static_cast<std::uint32_t>(d);
        }
        if (!ok)
            f.failHere("expected a 16-bit code, a number or a text \"0x0000\" to \"0xFFFF\"");
        return static_cast<std::uint16_t>(v);
    }
    // An unsigned number of 2^63 or more turns negative in the conversion to int64, so the test
    // below zero refuses it too.
    if (!f.value_->is_number_integer() || f.value_->get<std::int64_t>() < 0 || f.value_->get<std::int64_t>() > 0xFFFF)
        f.failHere("expected a 16-bit code, a number or a text \"0x0000\" to \"0xFFFF\"");
    return static_cast<std::uint16_t>(f.value_->get<std::int64_t>());
}

std::uint16_t Fields::code16Or(const std::string& key, std::uint16_t fallback) const {
    return has(key) ? code16(key) : fallback;
}

double Fields::number(const std::string& key) const { return member(key).asNumber(); }

double Fields::numberOr(const std::string& key, double fallback) const { return has(key) ? number(key) : fallback; }

std::string Fields::string(const std::string& key) const { return member(key).asString(); }

std::string Fields::stringOr(const std::string& key, const std::string& fallback) const {
    return has(key) ? string(key) : fallback;
}

bool Fields::booleanOr(const std::string& key, bool fallback) const {
    if (!has(key))
        return fallback;
    const Fields f = member(key);
    // The numbers 0 and 1 and the text "true" are refused.
    if (!f.value_->is_boolean())
        f.failHere("expected true or false");
    return f.value_->get<bool>();
}

// Reads two digits a byte from address 0 on: "0A1F" sets the first two bytes to 10 and 31. With
// exact the text must fill the whole image; otherwise it may be shorter, even empty, but not of
// odd length.
EepromImage Fields::eepromHex(const std::string& key, bool exact) const {
    constexpr std::size_t kDigits = 2 * SerialEeprom::kSize;
    const Fields f = member(key);
    const std::string s = f.asString();
    if (exact ? s.size() != kDigits : (s.size() > kDigits || s.size() % 2 != 0))
        f.failHere(std::string("expected ") + (exact ? "" : "at most ") + std::to_string(kDigits) +
                   " hexadecimal digits, two a byte, found " + std::to_string(s.size()) + " characters");
    EepromImage image{};
    // Bytes beyond a shorter text must read as erased, not as the zeros of the initialisation.
    image.fill(SerialEeprom::kErased);
    for (std::size_t i = 0; i < s.size() / 2; ++i) {
        const int hi = hexValue(s[2 * i]);
        const int lo = hexValue(s[2 * i + 1]);
        // Characters are counted from 1: for i = 3 a bad high digit is reported at character 7, a
        // bad low one at 8. If both are bad, the first is named.
        if (hi < 0 || lo < 0)
            f.failHere("not a hexadecimal digit at character " + std::to_string(2 * i + (hi < 0 ? 1 : 2)));
        image[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return image;
}

} // namespace tk6v::sim
