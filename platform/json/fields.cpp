#include "platform/json/fields.h"

#include "platform/json/lines.h"
#include "platform/text/printable.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tk6v::json {

namespace {

// Deeper than any bench, state or procedure file goes; see firstTooDeep.
constexpr std::size_t kMaxNesting = 64;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// nlohmann's message after its own "[json.exception...] parse error at line L,
// column C: " prefix, or after the "[json.exception...] " of a number out of range.
std::string syntaxDetail(const std::string& what) {
    const auto column = what.find("column ");
    if (column != std::string::npos) {
        const auto colon = what.find(": ", column);
        if (colon != std::string::npos)
            return what.substr(colon + 2);
    }
    const auto tag = what.find("] ");
    return tag == std::string::npos ? what : what.substr(tag + 2);
}

// Builds the value as nlohmann's own parser does, but keeps where a fault
// stands: its out-of-range error (a number beyond a double) carries no offset.
class DomBuilder {
public:
    using Json = nlohmann::json;
    explicit DomBuilder(Json& root) : dom_(root, false) {}

    bool null() { return dom_.null(); }
    bool boolean(bool v) { return dom_.boolean(v); }
    bool number_integer(Json::number_integer_t v) { return dom_.number_integer(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return dom_.number_unsigned(v); }
    bool number_float(Json::number_float_t v, const Json::string_t& s) { return dom_.number_float(v, s); }
    bool string(Json::string_t& v) { return dom_.string(v); }
    bool binary(Json::binary_t& v) { return dom_.binary(v); }
    bool start_object(std::size_t n) { return dom_.start_object(n); }
    bool key(Json::string_t& v) { return dom_.key(v); }
    bool end_object() { return dom_.end_object(); }
    bool start_array(std::size_t n) { return dom_.start_array(n); }
    bool end_array() { return dom_.end_array(); }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) {
        errorOffset_ = position == 0 ? 0 : position - 1;
        error_ = syntaxDetail(e.what());
        return false;
    }

    std::size_t errorOffset() const { return errorOffset_; }
    const std::string& error() const { return error_; }

private:
    nlohmann::detail::json_sax_dom_parser<Json> dom_;
    std::size_t errorOffset_ = 0;
    std::string error_;
};

// A text "0x0000" to "0xFFFF", one to four digits: from_chars takes no sign,
// and four digits cannot overflow.
std::optional<std::uint16_t> hexCode16(const std::string& s) {
    if (s.size() <= 2 || s.size() > 6 || s[0] != '0' || (s[1] != 'x' && s[1] != 'X'))
        return std::nullopt;
    std::uint16_t code = 0;
    const char* const end = s.data() + s.size();
    const auto [stop, error] = std::from_chars(s.data() + 2, end, code, 16);
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return code;
}

} // namespace

Fields Fields::parse(const std::string& file, const std::string& fileName) {
    auto doc = std::make_shared<Document>();
    doc->fileName = fileName;
    const auto failAtOffset = [&](std::size_t offset, const std::string& what) {
        throw FieldError(text::printable(fileName + ":" + std::to_string(lineAtOffset(file, offset)) + ": " + what,
                                         text::Escapes::Hex));
    };
    // Editors may save a byte-order mark; the line scanner must not see it either.
    const std::string_view content = std::string_view(file).starts_with(kByteOrderMark)
                                         ? std::string_view(file).substr(kByteOrderMark.size())
                                         : std::string_view(file);
    const std::size_t skipped = file.size() - content.size();
    if (const auto nul = content.find('\0'); nul != std::string_view::npos)
        failAtOffset(skipped + nul, "NUL byte in the text");
    if (const auto at = firstTooDeep(content, kMaxNesting))
        failAtOffset(skipped + *at, "values nested deeper than " + std::to_string(kMaxNesting) + " levels");
    DomBuilder builder(doc->root);
    if (!nlohmann::json::sax_parse(content, &builder))
        failAtOffset(skipped + builder.errorOffset(), builder.error());
    doc->lines = valueLines(content);
    const nlohmann::json* root = &doc->root;
    return Fields(std::move(doc), root, "");
}

int Fields::line() const {
    const auto it = doc_->lines.find(path_);
    return it == doc_->lines.end() ? 1 : it->second;
}

std::string Fields::memberPath(const std::string& key) const {
    return path_ + "." + key;
}

void Fields::failAt(const std::string& path, int line, const std::string& message) const {
    const std::string shown = path.empty() ? "top level" : path[0] == '.' ? path.substr(1) : path;
    throw FieldError(text::printable(doc_->fileName + ":" + std::to_string(line) + ": " + shown + ": " + message,
                                     text::Escapes::Hex));
}

void Fields::failHere(const std::string& message) const {
    failAt(path_, line(), message);
}

void Fields::fail(const std::string& key, const std::string& message) const {
    const std::string p = memberPath(key);
    const auto it = doc_->lines.find(p);
    failAt(p, it == doc_->lines.end() ? line() : it->second, message);
}

void Fields::expectObject() const {
    if (!value_->is_object())
        failHere("expected an object");
}

void Fields::allowOnly(std::initializer_list<const char*> names) const {
    for (const auto& item : value_->items()) {
        const std::string& key = item.key();
        if (std::none_of(names.begin(), names.end(), [&key](const char* n) { return key == n; }))
            fail(key, "unknown field");
    }
}

bool Fields::has(const std::string& key) const {
    return value_->is_object() && value_->contains(key);
}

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
    if (!has(key) || (*value_)[key].is_null())
        return std::nullopt;
    return member(key);
}

std::vector<Fields> Fields::elements() const {
    if (!value_->is_array())
        failHere("expected an array");
    std::vector<Fields> out;
    for (std::size_t i = 0; i < value_->size(); ++i)
        out.push_back(Fields(doc_, &(*value_)[i], path_ + "[" + std::to_string(i) + "]"));
    return out;
}

std::int64_t Fields::asInteger(std::int64_t min, std::int64_t max) const {
    const std::string range = "expected an integer from " + std::to_string(min) + " to " + std::to_string(max);
    if (!value_->is_number_integer())
        failHere(range);
    if (value_->is_number_unsigned()) {
        // The parser keeps every integer of 0 and above unsigned: both bounds apply here too.
        const auto u = value_->get<std::uint64_t>();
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
    return has(key) ? integer(key, min, max) : fallback;
}

std::uint16_t Fields::code16(const std::string& key) const {
    const Fields f = member(key);
    if (f.isString()) {
        const auto code = hexCode16(f.asString());
        if (!code)
            f.failHere("expected a 16-bit code, a number or a text \"0x0000\" to \"0xFFFF\"");
        return *code;
    }
    if (!f.value_->is_number_integer() || f.value_->get<std::int64_t>() < 0 || f.value_->get<std::int64_t>() > 0xFFFF)
        f.failHere("expected a 16-bit code, a number or a text \"0x0000\" to \"0xFFFF\"");
    return static_cast<std::uint16_t>(f.value_->get<std::int64_t>());
}

std::uint16_t Fields::code16Or(const std::string& key, std::uint16_t fallback) const {
    return has(key) ? code16(key) : fallback;
}

double Fields::number(const std::string& key) const {
    return member(key).asNumber();
}

double Fields::numberOr(const std::string& key, double fallback) const {
    return has(key) ? number(key) : fallback;
}

std::string Fields::string(const std::string& key) const {
    return member(key).asString();
}

std::string Fields::stringOr(const std::string& key, const std::string& fallback) const {
    return has(key) ? string(key) : fallback;
}

bool Fields::booleanOr(const std::string& key, bool fallback) const {
    if (!has(key))
        return fallback;
    const Fields f = member(key);
    if (!f.value_->is_boolean())
        f.failHere("expected true or false");
    return f.value_->get<bool>();
}

} // namespace tk6v::json
