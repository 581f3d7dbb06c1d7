/*
 * Builds the search path by walking the loader's configuration file and adding each directory line
 * to one length-limited text. ConfigReader recurses through include lines in place, so directories
 * keep the order in which the loader meets them, and PathText stops the walk once it is full. The
 * standard directories come last. The name of the file to start from is a process-wide setting
 * that ScopedLoaderConfig swaps and restores.
 */
#include "platform/os/search_path.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <glob.h>
#include <utility>
#include <vector>

#include "platform/text/cp1251.h"

namespace tk6v::os {

namespace {

// A function-local static, set up on first use. It has no lock, so a ScopedLoaderConfig must not
// begin or end while another thread reads it.
std::string& configFileSetting() {
    static std::string file = kLoaderConfigFile;
    return file;
}

// The search path as it grows, never longer than its limit.
class PathText {
public:
    explicit PathText(std::size_t limit) : limit_(limit) {}

    bool full() const { return text_.size() >= limit_; }

    // The separator counts towards the limit and the last entry may be cut. With a limit of 6,
    // "/lib" and then "/usr/lib" give "/lib;/".
    void add(std::string_view directoryUtf8) {
        if (full())
            return;
        if (!empty_)
            text_ += ';';
        text_ += text::fromUtf8(directoryUtf8);
        empty_ = false;
        if (text_.size() > limit_)
            text_.resize(limit_);
    }

    std::string take() { return std::move(text_); }

private:
    std::size_t limit_;
    std::string text_;
    bool empty_ = true;
};

constexpr std::string_view kBlanks = " \t\r\n\f\v";

// Returns a view into s, so the underlying string must outlive the result.
std::string_view trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    return s.substr(first, s.find_last_not_of(kBlanks) - first + 1);
}

// The word after which a line names other configuration files, if it starts so.
bool startsWithWord(std::string_view line, std::string_view word) {
    return line.size() > word.size() && line.substr(0, word.size()) == word &&
           kBlanks.find(line[word.size()]) != std::string_view::npos;
}

// Files matching a pattern in sorted order, as the loader's own tools read them.
std::vector<std::filesystem::path> matches(const std::string& pattern) {
    // No match and a failed glob both give an empty list, so an include that finds nothing is
    // passed over.
    std::vector<std::filesystem::path> files;
    glob_t found{};
    if (::glob(pattern.c_str(), 0, nullptr, &found) == 0)
        for (std::size_t i = 0; i < found.gl_pathc; ++i)
            files.emplace_back(found.gl_pathv[i]);
    ::globfree(&found);
    return files;
}

class ConfigReader {
public:
    explicit ConfigReader(PathText& out) : out_(out) {}

    void read(const std::filesystem::path& file) {
        std::error_code ec;
        auto key = std::filesystem::weakly_canonical(file, ec);
        if (ec)
            key = file;
        // open_ holds only the chain of files being read now. A cycle is cut, yet two separate
        // lines may include the same file. The first file is read at size 0 and the eighth nested
        // one at size 8; a ninth would find size 9 and is skipped.
        if (open_.size() > static_cast<std::size_t>(kMaxIncludeDepth) ||
            std::find(open_.begin(), open_.end(), key) != open_.end())
            return;
        std::ifstream in(file);
        if (!in)
            return;
        open_.push_back(key);
        std::string raw;
        while (!out_.full() && std::getline(in, raw))
            line(file, raw);
        open_.pop_back();
    }

private:
    void line(const std::filesystem::path& file, std::string_view raw) {
        // Without a '#', find gives npos and substr keeps the whole line.
        std::string_view text = trimmed(raw.substr(0, raw.find('#')));
        if (text.empty() || startsWithWord(text, "hwcap"))
            return;
        if (!startsWithWord(text, "include")) {
            out_.add(text);
            return;
        }
        // One include line may hold several patterns separated by blanks; each pass takes the
        // first and removes it from the view.
        std::string_view patterns = text.substr(std::string_view("include").size());
        while (!out_.full()) {
            patterns = trimmed(patterns);
            if (patterns.empty())
                return;
            const auto end = std::min(patterns.find_first_of(kBlanks), patterns.size());
            std::filesystem::path pattern(std::string(patterns.substr(0, end)));
            patterns.remove_prefix(end);
            // Relative patterns start at the directory of the file that names them, not at the
            // working directory.
            if (pattern.is_relative())
                pattern = file.parent_path() / pattern;
            for (const auto& included : matches(pattern.string()))
                read(included);
        }
    }

    PathText& out_;
    std::vector<std::filesystem::path> open_;
};

} // namespace

std::string machineSearchPath(std::size_t limit) {
    PathText path(limit);
    ConfigReader(path).read(configFileSetting());
    for (const auto directory : kStandardLibraryDirectories)
        path.add(directory);
    return path.take();
}

std::string loaderConfigFile() {
    return configFileSetting();
}

ScopedLoaderConfig::ScopedLoaderConfig(std::string file)
    : previous_(std::exchange(configFileSetting(), std::move(file))) {}

// Nested scopes must end in reverse order, or an older name would overwrite a newer one.
ScopedLoaderConfig::~ScopedLoaderConfig() {
    configFileSetting() = std::move(previous_);
}

} // namespace tk6v::os
