#pragma once
// Typed access to the fields of a parsed JSON file that turns every wrong or
// missing field into one error text: "<file>:<line>: <path>: <what is wrong>".
// A wrong field names its own line, a missing one the line of its object.
// The bench, state and procedure files are read with it.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tk6v::json {

class FieldError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Fields {
public:
    // Parses text (a UTF-8 byte-order mark at its start is skipped); a syntax
    // error, a number beyond a double or a NUL byte throws FieldError with the
    // line of the fault.
    static Fields parse(const std::string& text, const std::string& fileName);

    const std::string& path() const { return path_; }
    int line() const;

    void expectObject() const;
    // Rejects members with other names, so that a misspelt field is not ignored.
    void allowOnly(std::initializer_list<const char*> names) const;
    bool has(const std::string& key) const;
    std::vector<std::string> keys() const;

    Fields member(const std::string& key) const;
    std::optional<Fields> optionalMember(const std::string& key) const;
    // The elements of this array value.
    std::vector<Fields> elements() const;

    std::int64_t integer(const std::string& key, std::int64_t min, std::int64_t max) const;
    std::int64_t integerOr(const std::string& key, std::int64_t fallback, std::int64_t min, std::int64_t max) const;
    // A 16-bit code given as a number or as a "0x..." text.
    std::uint16_t code16(const std::string& key) const;
    std::uint16_t code16Or(const std::string& key, std::uint16_t fallback) const;
    double number(const std::string& key) const;
    double numberOr(const std::string& key, double fallback) const;
    std::string string(const std::string& key) const;
    std::string stringOr(const std::string& key, const std::string& fallback) const;
    bool booleanOr(const std::string& key, bool fallback) const;

    std::int64_t asInteger(std::int64_t min, std::int64_t max) const;
    double asNumber() const;
    std::string asString() const;
    bool isNull() const { return value_->is_null(); }
    bool isString() const { return value_->is_string(); }
    bool isObject() const { return value_->is_object(); }
    bool isArray() const { return value_->is_array(); }

    [[noreturn]] void fail(const std::string& key, const std::string& message) const;
    [[noreturn]] void failHere(const std::string& message) const;

private:
    struct Document {
        std::string fileName;
        nlohmann::json root;
        std::map<std::string, int> lines;
    };
    Fields(std::shared_ptr<const Document> doc, const nlohmann::json* value, std::string path)
        : doc_(std::move(doc)), value_(value), path_(std::move(path)) {}
    std::string memberPath(const std::string& key) const;
    [[noreturn]] void failAt(const std::string& path, int line, const std::string& message) const;

    std::shared_ptr<const Document> doc_;
    const nlohmann::json* value_;
    std::string path_;
};

} // namespace tk6v::json
