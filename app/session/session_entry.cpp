/*
 * Turns the texts typed in the session popup into conditions to record, a refusal, or conditions
 * with warnings. readSessionEntry checks temperature, humidity and then the standard, and returns
 * at the first refusal, so conditions is filled only when none of them refused. The lab's limits
 * are compared last and only add warnings. The label helpers build Windows-1251 text from the
 * UTF-8 records, and the module's number is converted the other way.
 */
#include "app/session/session_entry.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/text/cp1251.h"

using namespace tk6v::literals;

namespace tk6v::session {

namespace {

constexpr double kAbsoluteZero = -273.15;

// Strips spaces and tabs only; a text of nothing else becomes empty, which typedFigure takes as
// not measured.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string figureText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// A due date that cannot be parsed is shown as it is stored.
std::string dueText(const records::StandardRow& standard) {
    const auto due = records::dateOf(standard.dueOn);
    return due ? records::russianText(*due) : text::fromUtf8(standard.dueOn);
}

std::string standardName(const records::StandardRow& standard) {
    return text::fromUtf8(standard.name) + " (зав. № "_cp1251 + text::fromUtf8(standard.serial) + ")";
}

} // namespace

std::optional<std::optional<double>> typedFigure(const std::string& typed) {
    std::string text = trimmed(typed);
    if (text.empty())
        return std::optional<double>{};
    for (char& c : text)
        if (c == ',')
            c = '.';
    double value = 0;
    const char* end = text.data() + text.size();
    // from_chars ignores the locale and knows only the point, hence the replacement above. It
    // stops at the first character that does not fit, so "21,5" gives 21.5, while "21,5 C" and
    // "1e3" end before the last character and are refused. It also accepts "inf" and "nan", which
    // isfinite turns away.
    const auto [at, error] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
    if (error != std::errc{} || at != end || !std::isfinite(value))
        return std::nullopt;
    return std::optional<double>(value);
}

std::string limitsText(const records::Limits& limits) {
    return figureText(limits.low) + ".." + figureText(limits.high);
}

std::string standardLabel(const records::StandardRow& standard, const records::Date& today) {
    return standardName(standard) + ", до "_cp1251 + dueText(standard) +
           (records::expiredOn(standard, today) ? " - ПРОСРОЧЕН"_cp1251 : std::string{});
}

SessionEntry readSessionEntry(const SessionFields& fields, const records::SessionStart& start,
                              const records::Date& today) {
    SessionEntry entry;
    const auto temperature = typedFigure(fields.temperature);
    // One star reaches the inner optional, two the figure: a blank field passes without a range
    // check.
    if (!temperature || (*temperature && **temperature < kAbsoluteZero)) {
        entry.refusal = "Температура: введите число градусов Цельсия или оставьте поле пустым"_cp1251;
        return entry;
    }
    const auto humidity = typedFigure(fields.humidity);
    if (!humidity || (*humidity && (**humidity < 0 || **humidity > 100))) {
        entry.refusal = "Влажность: введите число от 0 до 100 % или оставьте поле пустым"_cp1251;
        return entry;
    }
    records::SessionConditions conditions{{}, *temperature, *humidity, {}};
    if (start.askNumber)
        conditions.moduleNumber = text::toUtf8(trimmed(fields.moduleNumber));
    // An index of -1 or past the list leaves the standard empty.
    if (fields.standard >= 0 && static_cast<std::size_t>(fields.standard) < start.standards.size()) {
        const records::StandardRow& standard = start.standards[static_cast<std::size_t>(fields.standard)];
        if (records::expiredOn(standard, today)) {
            const std::string why =
                "Эталон "_cp1251 + standardName(standard) + " просрочен: действителен до "_cp1251 + dueText(standard);
            // The lab's setting decides whether an expired standard refuses the entry or is
            // recorded with a warning.
            if (start.lab.refuseExpiredStandard) {
                entry.refusal = why + ". Выберите другой эталон."_cp1251;
                return entry;
            }
            entry.warnings.push_back(why);
        }
        conditions.standard = standard.serial;
    }
    if (*temperature && !start.lab.temperature.holds(**temperature))
        entry.warnings.push_back("Температура "_cp1251 + figureText(**temperature) +
                                 " °C вне пределов лаборатории ("_cp1251 + limitsText(start.lab.temperature) +
                                 " °C)"_cp1251);
    if (*humidity && !start.lab.humidity.holds(**humidity))
        entry.warnings.push_back("Влажность "_cp1251 + figureText(**humidity) + " % вне пределов лаборатории ("_cp1251 +
                                 limitsText(start.lab.humidity) + " %)");
    entry.conditions = conditions;
    return entry;
}

} // namespace tk6v::session
