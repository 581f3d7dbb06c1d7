/*
 * Runs three commands on one file: writing its embedded checksum field, checking that field, and
 * printing the CRC-32 of the whole file. run parses the words, settles help, version and usage
 * errors, then hands the command the name twice: in UTF-8 for messages and converted for opening.
 * Each command first calls readable, which puts the reason for a failure on err. stamp and check
 * then test the size and leave the work to the integrity module, while crc streams the file
 * itself. Results go to out, complaints to err, and the returned int is the exit code.
 */
#include "tools/tk6v-crc/crc_tool.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "integrity/QvantCRC32.h"
#include "platform/cli/command_line.h"
#include "integrity/crc32_stream.h"
#include "platform/os/files.h"
#include "platform/text/cp1251.h"

namespace tk6v::crc_tool {

namespace {

const cli::Program kProgram{"tk6v-crc", "tk6v-crc stamp|check|crc FILE", {}};
constexpr const char* kHelp = R"(usage: tk6v-crc stamp|check|crc FILE

  stamp FILE   stamps the file's checksum field (exit 0, or 1 on failure)
  check FILE   prints the check's result code and the stored, computed and
               whole-file CRCs (exit 0 match, 1 mismatch, 2 no field or unreadable)
  crc FILE     prints the CRC-32 of the whole file (exit 0, or 1 when unreadable)

options:
  -h, --help   this text
  --version    the version
  --           ends the options (a FILE that starts with '-')

Bad usage exits 2.
)";
// stamp and check read the file whole, through the integrity module; no
// library or program file comes near this.
constexpr std::int64_t kLargestWhole = std::int64_t{1} << 30;
// One buffer of 1 MiB is reused for the whole file, so the memory crc needs does not grow with the
// file.
constexpr std::size_t kChunk = std::size_t{1} << 20;

// Pads with zeros to eight digits, so 0x1A2B gives "00001A2B"; the ninth char holds the
// terminating zero.
std::string hex8(std::uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
    return text;
}

// The integrity module cannot tell a missing file from one without content, so
// the tool says first why a file cannot be read.
bool readable(const std::string& file, std::ostream& err) {
    // The reasons are tried in order and the first one found is kept. The round trip through
    // Windows-1251 comes before the trial open, since a name that changes on the way would open
    // another file or none.
    std::error_code ec;
    const auto status = std::filesystem::status(std::u8string(file.begin(), file.end()), ec);
    std::string why;
    if (ec)
        why = ec.message();
    else if (!std::filesystem::is_regular_file(status))
        why = "not a regular file";
    else if (text::toUtf8(text::fromUtf8(file)) != file)
        why = "the name has characters outside Windows-1251";
    else if (!os::BinaryFile::open(text::fromUtf8(file), os::BinaryFile::Mode::Read))
        why = std::strerror(errno);
    if (!why.empty())
        err << "tk6v-crc: cannot read " << file << ": " << why << '\n';
    return why.empty();
}

// The integrity module cannot tell a file too large for its buffer from one
// without a checksum field either.
bool fitsWhole(const std::string& file, std::ostream& err) {
    // A size that cannot be read passes here, because only a known size can be judged too large.
    // Exactly 1073741824 bytes still pass; one more is refused.
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(std::u8string(file.begin(), file.end()), ec);
    if (!ec && size > static_cast<std::uintmax_t>(kLargestWhole)) {
        err << "tk6v-crc: cannot read " << file << " whole: " << size << " bytes, at most " << kLargestWhole << '\n';
        return false;
    }
    return true;
}

int stamp(const std::string& file, const std::string& name, std::ostream& out, std::ostream& err) {
    // The order matters: readable reports its own reason, and the short circuit keeps fitsWhole
    // from adding a second message.
    if (!readable(file, err) || !fitsWhole(file, err))
        return 1;
    if (SetupFileInternalCRC32(name.c_str()) != 0) {
        err << "tk6v-crc: cannot stamp " << file
            << ": no checksum field with its eight digits, too short, or not writable\n";
        return 1;
    }
    // The field is read back after stamping, so the printed value comes from the file itself. The
    // whole-file CRC is not wanted here, hence the null pointer.
    std::uint32_t stored = 0;
    std::uint32_t computed = 0;
    CheckFileInternalCRC32(name.c_str(), &stored, &computed, nullptr);
    out << "stamped " << file << " CRC32=" << hex8(stored) << '\n';
    return 0;
}

int check(const std::string& file, const std::string& name, std::ostream& out, std::ostream& err) {
    // An unreadable file does not end the command: the check still runs, so the result line is
    // printed for it as well.
    const bool canRead = readable(file, err);
    if (canRead && !fitsWhole(file, err))
        return 1;
    std::uint32_t stored = 0;
    std::uint32_t computed = 0;
    std::uint32_t whole = 0;
    const std::int32_t result = CheckFileInternalCRC32(name.c_str(), &stored, &computed, &whole);
    out << "result=" << result << " stored=" << hex8(stored) << " computed=" << hex8(computed)
        << " file=" << hex8(whole) << '\n';
    // The code -1 also comes up for a file that could not be read; readable has then given the
    // reason, and a second message would mislead.
    if (result == -1 && canRead)
        err << "tk6v-crc: " << file << " holds no checksum field\n";
    // 0 and 1 pass through as they are, and every other code, such as -1, becomes exit 2.
    return result == 0 ? 0 : result == 1 ? 1 : 2;
}

// Read in pieces: the whole-file CRC needs no buffer of the file's size.
int crc(const std::string& file, const std::string& name, std::ostream& out, std::ostream& err) {
    if (!readable(file, err))
        return 1;
    // This is a second open after the trial in readable, so it can still fail if the file has
    // changed in between.
    auto in = os::BinaryFile::open(name, os::BinaryFile::Mode::Read);
    if (!in) {
        err << "tk6v-crc: cannot read " << file << ": " << std::strerror(errno) << '\n';
        return 1;
    }
    integrity::Crc32Stream stream;
    std::vector<std::uint8_t> chunk(kChunk);
    std::int64_t total = 0;
    for (std::size_t n; (n = in->read(chunk.data(), chunk.size())) > 0; total += static_cast<std::int64_t>(n))
        stream.add(chunk.data(), n);
    // The loop stops at a read of zero bytes, whether at the end or earlier. Comparing the total
    // with the size tells the two apart, and no CRC of a part is printed.
    if (total != in->size()) {
        err << "tk6v-crc: cannot read " << file << ": read " << total << " of " << in->size() << " bytes\n";
        return 1;
    }
    out << hex8(stream.value()) << '\n';
    return 0;
}

} // namespace

int run(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
    const std::vector<std::string> words(args.begin(), args.end());
    const cli::Reading reading = cli::Reading::of(kProgram, words);
    // A value here means that the words are already dealt with, and it is the exit code to return.
    if (auto exit = cli::answer(kProgram, reading, out, err, [](std::ostream& o) { o << kHelp; }))
        return *exit;
    const std::vector<std::string>& operands = reading.line.operands();
    if (operands.empty())
        return cli::badUsage(kProgram, "missing command", err);
    const std::string& command = operands[0];
    if (command != "stamp" && command != "check" && command != "crc")
        return cli::badUsage(kProgram, "unknown command \"" + command + "\"", err);
    // Counted after the command is known, so that the message can name it.
    if (operands.size() != 2)
        return cli::badUsage(kProgram, command + " takes one FILE", err);
    const std::string& file = operands[1];
    const std::string name = text::fromUtf8(file);
    if (command == "stamp")
        return stamp(file, name, out, err);
    if (command == "check")
        return check(file, name, out, err);
    return crc(file, name, out, err);
}

} // namespace tk6v::crc_tool
