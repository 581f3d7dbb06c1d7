/*
 * Writes one session of a module's history as text at the end of the caller's string, taking
 * stored fields through an escaping step on the way. HistoryText keeps the coefficients that the
 * last appended session ended with, so a session that opens on the same image can name that
 * session instead of repeating the table. One object therefore serves one module, with its
 * sessions appended oldest first.
 */
#include "tools/tk6v-records/history_text.h"

#include <charconv>
#include <string_view>

#include "platform/text/printable.h"
#include "tools/tk6v-records/session_view.h"

namespace tk6v::recordstool {

namespace {

// As text::printable writes it; a text with nothing to escape, as nearly all
// are, goes in as it is.
void appendPrintable(std::string& out, std::string_view utf8) {
    // 0xC2 leads the UTF-8 form of U+0080 to U+00BF, which takes in the C1 control characters.
    // Cyrillic letters start with 0xD0 or 0xD1 and stay on the quick path.
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || byte == 0xC2) {
            out += text::printable(utf8);
            return;
        }
    }
    out += utf8;
}

// "2026-12-18 20:53:28 UTC" of a stored time, as readableTime gives it.
void appendTime(std::string& out, std::string_view utc) {
    // The length test also keeps substr(11, 8) from throwing on a short text.
    if (utc.size() < 19) {
        appendPrintable(out, utc);
        return;
    }
    appendPrintable(out, utc.substr(0, 10));
    out += ' ';
    appendPrintable(out, utc.substr(11, 8));
    out += " UTC";
}

// The longest long long takes 20 characters with its sign, so the conversion cannot run out of
// room.
void appendNumber(std::string& out, long long v) {
    char text[24];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, v);
    out.append(text, end);
}

// The fewest digits that give the single-precision gain back exactly.
void appendGain(std::string& out, float v, int width) {
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, v, std::chars_format::scientific);
    const std::size_t n = ec == std::errc{} ? static_cast<std::size_t>(end - text) : 0;
    // Right-aligns to width: 1.0 becomes "1e+00", 5 characters, after 11 spaces at width 16. A
    // longer number still gets one space.
    out.append(n < static_cast<std::size_t>(width) ? width - n : 1, ' ');
    out.append(text, n);
}

// Names are padded by hand to 12 letters, because Cyrillic takes two bytes a letter and byte
// counts would not align.
const char* kindName(const std::string& kind) {
    if (kind == records::kMeasurement)
        return "измерение   ";
    if (kind == records::kCoefficients)
        return "коэффициенты";
    if (kind == records::kSelfTest)
        return "самоконтроль";
    if (kind == records::kCheck)
        return "проверка    ";
    if (kind == records::kConditions)
        return "условия     ";
    return "?           ";
}

void appendImage(std::string& out, const char* label, const records::CoefficientImage& image) {
    for (int row = 0; row < kCoefficientRows; ++row) {
        out += row == 0 ? label : "         ";
        const std::string_view rowLabel = coefficientRowLabel(row);
        out += rowLabel;
        // The subtraction is unsigned, so a row label must not exceed 8 bytes.
        out.append(8 - rowLabel.size(), ' ');
        for (int c = 0; c < records::kChannels; ++c)
            appendGain(out, gainInRow(image, c, row), 16);
        out += '\n';
    }
}

} // namespace

void HistoryText::append(std::string& out, const records::HistoryRow& s) {
    out += "\nсеанс ";
    appendNumber(out, s.id);
    out += ": ";
    appendTime(out, s.stamp.at);
    out += " - ";
    if (s.closedAt.empty())
        out += "не закрыт";
    else
        appendTime(out, s.closedAt);
    out += "; ";
    appendPrintable(out, s.stamp.user);
    out += "; p_tk6v ";
    appendPrintable(out, s.stamp.programVersion);
    out += ", vortk6v_math CRC32 ";
    appendPrintable(out, s.stamp.mathCrc);
    out += "\n  коэффициенты       канал 1         канал 2         канал 3         канал 4\n";
    // Tested before the blank case, so an EEPROM still blank since the session before is also
    // shown by reference.
    if (held_ && *held_ == s.asFound) {
        out += "  до     как оставлены сеансом ";
        appendNumber(out, heldBy_);
        out += '\n';
    } else if (!records::holdsCoefficients(s.asFound)) {
        out += "  до     ";
        out += kBlankEeprom;
        out += '\n';
    } else {
        appendImage(out, "  до     ", s.asFound);
    }
    if (!s.asLeft)
        out += "  после  не записывались\n";
    else if (*s.asLeft == s.asFound)
        out += "  после  записаны без изменений\n";
    else
        appendImage(out, "  после  ", *s.asLeft);
    // A session that wrote nothing passes on what it found, and the next reference names this
    // session.
    held_ = s.asLeft ? *s.asLeft : s.asFound;
    heldBy_ = s.id;
    out += "  итог: ";
    out += judgementOf(s.state);
    out += '\n';
    for (const records::HistoryRow::Outcome& o : s.outcomes) {
        out += "  ";
        // The time of day alone, HH:MM:SS.
        const std::string_view at = o.at;
        appendPrintable(out, at.size() > 11 ? at.substr(11, 8) : at);
        out += "  ";
        out += kindName(o.kind);
        out += "  ";
        appendPrintable(out, o.outcome);
        out += '\n';
    }
}

} // namespace tk6v::recordstool
