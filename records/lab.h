#pragma once
// The lab's own settings, read from the same file as the database setting
// (records.conf): its name and address for the certificate, the prefix of its
// certificate numbers, the decision rule, what a standard past its due date
// does, the limits of the ambient conditions and the default calibration
// interval.

#include <filesystem>
#include <optional>
#include <string>

namespace tk6v::records {

enum class DecisionRule {
    Simple, // the protocol's own verdict
    Guarded, // guard band w = U: "Норма" within limit - U, "Не норма" beyond limit + U, "условно" between
};

struct Limits {
    double low = 0;
    double high = 0;
    bool holds(double v) const { return v >= low && v <= high; }
};

struct LabSettings {
    std::string name;
    std::string address;
    std::string certificatePrefix = "ТК6В";
    DecisionRule rule = DecisionRule::Simple;
    bool refuseExpiredStandard = false;
    Limits temperature{15, 25}; // degrees Celsius
    Limits humidity{30, 80};    // per cent relative humidity
    int intervalMonths = 12;
};

// The settings of file (the settings file by default; a missing file gives the
// defaults), or nullopt with error naming the file, the line and what is wrong.
std::optional<LabSettings> labSettings(std::string& error);
std::optional<LabSettings> labSettingsOf(const std::filesystem::path& file, std::string& error);

} // namespace tk6v::records
