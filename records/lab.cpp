/*
 * Builds the lab's settings by laying the entries of the settings file over a LabSettings that
 * starts with its defaults. Each value is checked before it is stored, and the first bad one ends
 * the read, so the caller gets a complete set or nothing.
 */
#include "records/lab.h"

#include <charconv>

#include "records/settings_file.h"
#include "records/target.h"

namespace tk6v::records {

namespace {

// The whole text has to be a number: std::from_chars stops at the first character it cannot use,
// so "12x" leaves end short of the text's end and is refused. It ignores the locale, so the
// decimal sign is a point.
std::optional<double> numberOf(std::string_view text) {
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc{} || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return v;
}

// "LOW..HIGH", LOW not above HIGH.
std::optional<Limits> limitsOf(const std::string& text) {
    // Splits at the first "..", so "15..25" gives 15 and 25. Spaces around either number are
    // trimmed, and equal bounds are accepted.
    const auto dots = text.find("..");
    if (dots == std::string::npos)
        return std::nullopt;
    const auto low = numberOf(trimmed(std::string_view(text).substr(0, dots)));
    const auto high = numberOf(trimmed(std::string_view(text).substr(dots + 2)));
    if (!low || !high || *low > *high)
        return std::nullopt;
    return Limits{*low, *high};
}

// Why value cannot be the setting key, or empty when it is set (or the key is
// the database's).
std::string apply(LabSettings& lab, const std::string& key, const std::string& value) {
    // A key that matches no branch falls through to the empty reason and changes nothing.
    if (key == "lab_name") {
        lab.name = value;
    } else if (key == "lab_address") {
        lab.address = value;
    } else if (key == "certificate_prefix") {
        // The prefix becomes the beginning of the certificate number, which continues with "-",
        // the year and the sequence number.
        if (value.empty() || value.find_first_of("/ \t") != std::string::npos)
            return "the certificate prefix is empty or holds a space or \"/\"";
        lab.certificatePrefix = value;
    } else if (key == "decision_rule") {
        if (value != "simple" && value != "guarded")
            return "decision_rule is \"simple\" or \"guarded\"";
        lab.rule = value == "simple" ? DecisionRule::Simple : DecisionRule::Guarded;
    } else if (key == "expired_standard") {
        if (value != "warn" && value != "refuse")
            return "expired_standard is \"warn\" or \"refuse\"";
        lab.refuseExpiredStandard = value == "refuse";
    } else if (key == "temperature_limits" || key == "humidity_limits") {
        const auto limits = limitsOf(value);
        if (!limits)
            return key + " is LOW..HIGH, LOW not above HIGH";
        (key == "temperature_limits" ? lab.temperature : lab.humidity) = *limits;
    } else if (key == "interval_months") {
        const auto months = numberOf(value);
        // The range is tested before the cast because converting a double too large for int is
        // undefined. The last comparison refuses fractions: 12.5 becomes 12 and differs.
        if (!months || *months < 1 || *months > 120 || *months != static_cast<int>(*months))
            return "interval_months is a whole number of months 1 to 120";
        lab.intervalMonths = static_cast<int>(*months);
    }
    return {};
}

} // namespace

std::optional<LabSettings> labSettingsOf(const std::filesystem::path& file, std::string& error) {
    const auto settings = SettingsFile::read(file, error);
    if (!settings)
        return std::nullopt;
    LabSettings lab;
    for (const Setting& setting : settings->settings())
        if (const std::string why = apply(lab, setting.key, setting.value); !why.empty()) {
            error = settings->at(setting, why);
            return std::nullopt;
        }
    return lab;
}

std::optional<LabSettings> labSettings(std::string& error) {
    return labSettingsOf(settingsFile(), error);
}

} // namespace tk6v::records
