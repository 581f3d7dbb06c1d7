#include "sim/bench/json_lines.h"

#include <vector>

namespace tk6v::sim {

int lineAtOffset(std::string_view text, std::size_t offset) {
    if (offset > text.size())
        offset = text.size();
    int line = 1;
    for (std::size_t i = 0; i < offset; ++i)
        if (text[i] == '\n')
            ++line;
    return line;
}

std::optional<std::size_t> firstTooDeep(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Skipping the escaped byte keeps \" from ending the string early, which would let
            // brackets inside it count as nesting.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            // With a limit of 2, "[[[" returns offset 2, the bracket that raises depth to 3.
            if (++depth > limit)
                return i;
        } else if ((c == '}' || c == ']') && depth > 0) {
            // The test for depth above 0 keeps stray closing brackets from wrapping the unsigned
            // count.
            --depth;
        }
    }
    return std::nullopt;
}

namespace {

struct Frame {
    std::string path;
    bool isObject = false;
    std::size_t index = 0;    // next element of an array
    std::string pendingKey;   // member name read, value not yet seen
    bool expectKey = false;   // inside an object, before a member name
};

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
                const std::string path = nextValuePath();
                lines_[path] = line_;
                stack_.push_back({path, c == '{', 0, {}, c == '{'});
                ++pos_;
            } else if (c == '}' || c == ']') {
                stack_.pop_back();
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
                while (pos_ < text_.size() && !isDelimiter(text_[pos_]))
                    ++pos_;
                afterValue();
            }
        }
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
        // In {"a":[5,6]} the 6 is found with index 1 and gets the path ".a[1]".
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

    std::string readString() {
        std::string out;
        ++pos_;
        while (pos_ < text_.size() && text_[pos_] != '"') {
            if (text_[pos_] == '\\' && pos_ + 1 < text_.size()) {
                out += text_[pos_ + 1];
                pos_ += 2;
                continue;
            }
            out += text_[pos_++];
        }
        ++pos_;
        return out;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    int line_ = 1;
    std::vector<Frame> stack_;
    std::map<std::string, int> lines_;
};

} // namespace

std::map<std::string, int> valueLines(std::string_view text) { return Scanner(text).run(); }

} // namespace tk6v::sim
