/*
 * Works on the raw bytes of a JSON text to find positions, without building a value tree. A
 * Scanner walks the text once, keeping a stack of the open objects and arrays; the top frame
 * decides whether a string is a member name or a value and supplies the path under which the
 * current line is stored. The line and depth functions are independent of it and use plain
 * counters.
 */
#include "platform/json/lines.h"

#include <cstdint>
#include <vector>

namespace tk6v::json {

int lineAtOffset(std::string_view text, std::size_t offset) {
    if (offset > text.size())
        offset = text.size();
    int line = 1;
    for (std::size_t i = 0; i < offset; ++i)
        if (text[i] == '\n')
            ++line;
    return line;
}

// Keeps a counter instead of recursing, so its own memory use does not grow with the depth. With a
// limit of 2, "[[[" returns 2, the offset of the third bracket.
std::optional<std::size_t> firstTooDeep(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Skips the escaped byte, or the quote in \" would end the string too early.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > limit)
                return i;
        } else if ((c == '}' || c == ']') && depth > 0) {
            // The test for a depth above 0 keeps a surplus closing bracket from wrapping the
            // unsigned counter.
            --depth;
        }
    }
    return std::nullopt;
}

namespace {

struct Frame {
    std::string path;
    bool isObject = false;
    std::size_t index = 0;  // next element of an array
    std::string pendingKey; // member name read, value not yet seen
    bool expectKey = false; // inside an object, before a member name
};

// Paths are built from the parent's frame: {"a":[1,{"b":2}]} gives "", ".a", ".a[0]", ".a[1]" and
// ".a[1].b". The caller's text must outlive the scanner, which holds only a view.
class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    std::map<std::string, int> run() {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == '\n') {
                ++line_;
                ++pos_;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == ',' || c == ':') {
                ++pos_;
            } else if (c == '{' || c == '[') {
                // Taken before the push, because nextValuePath reads the frame of the enclosing
                // value.
                const std::string path = nextValuePath();
                // A repeated member name overwrites the entry, so the line of its last value
                // stays.
                lines_[path] = line_;
                stack_.push_back({path, c == '{', 0, {}, c == '{'});
                ++pos_;
            } else if (c == '}' || c == ']') {
                // Only a text that is not JSON closes more than it opened.
                if (!stack_.empty())
                    stack_.pop_back();
                // With its own frame popped, the closed container counts as one finished value of
                // its parent.
                afterValue();
                ++pos_;
            } else if (c == '"') {
                std::string s = readString();
                if (!stack_.empty() && stack_.back().isObject && stack_.back().expectKey) {
                    stack_.back().pendingKey = std::move(s);
                    stack_.back().expectKey = false;
                } else {
                    lines_[nextValuePath()] = line_;
                    afterValue();
                }
            } else {
                lines_[nextValuePath()] = line_;
                // Stops in front of the delimiter, so a newline there is still counted by the main
                // loop.
                while (pos_ < text_.size() && !isDelimiter(text_[pos_]))
                    ++pos_;
                afterValue();
            }
        }
        // Moves the map out, so a scanner can run only once.
        return std::move(lines_);
    }

private:
    static bool isDelimiter(char c) {
        return c == ',' || c == '}' || c == ']' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
    }

    // Path of the value that starts at the current position.
    std::string nextValuePath() {
        if (stack_.empty())
            return {};
        Frame& f = stack_.back();
        if (f.isObject)
            return f.path + "." + f.pendingKey;
        return f.path + "[" + std::to_string(f.index) + "]";
    }

    void afterValue() {
        if (stack_.empty())
            return;
        Frame& f = stack_.back();
        if (f.isObject)
            f.expectKey = true;
        else
            ++f.index;
    }

    // A text as the parser decodes it, so that a member name written with
    // escapes finds its line under the same path.
    std::string readString() {
        std::string out;
        ++pos_;
        while (pos_ < text_.size() && text_[pos_] != '"') {
            if (text_[pos_] == '\\' && pos_ + 1 < text_.size()) {
                readEscape(out);
                continue;
            }
            out += text_[pos_++];
        }
        ++pos_;
        return out;
    }

    void readEscape(std::string& out) {
        const char c = text_[pos_ + 1];
        pos_ += 2;
        switch (c) {
        case 'b': out += '\b'; return;
        case 'f': out += '\f'; return;
        case 'n': out += '\n'; return;
        case 'r': out += '\r'; return;
        case 't': out += '\t'; return;
        case 'u': break;
        default: out += c; return;
        }
        std::uint32_t code = readHex4();
        if (code >= 0xD800 && code < 0xDC00 && text_.substr(pos_, 2) == "\\u") {
            pos_ += 2;
            code = 0x10000 + ((code - 0xD800) << 10) + (readHex4() - 0xDC00);
        }
        appendUtf8(out, code);
    }

    std::uint32_t readHex4() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4 && pos_ < text_.size(); ++i, ++pos_) {
            const char c = text_[pos_];
            // Setting bit 0x20 folds upper case to lower, so 'A' and 'a' both give 10. The digits
            // are not checked, as the text must be valid JSON.
            v = v * 16 + static_cast<std::uint32_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
        }
        return v;
    }

    static void appendUtf8(std::string& out, std::uint32_t code) {
        // Each range takes one byte more than the one before: U+0416 falls in the second and
        // becomes 0xD0 0x96.
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    int line_ = 1;
    std::vector<Frame> stack_;
    std::map<std::string, int> lines_;
};

} // namespace

std::map<std::string, int> valueLines(std::string_view text) {
    return Scanner(text).run();
}

} // namespace tk6v::json
