#pragma once
// One record of a module's history as it travels from the program to the
// database: through the spool as one JSON text, stored once under its key.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "math/coefficient_image.h"

namespace tk6v::records {

inline constexpr int kChannels = coeff::kChannels;
inline constexpr std::size_t kImageSize = coeff::kImageBytes;
using CoefficientImage = std::array<std::uint8_t, kImageSize>;

// Where an opening's "as found" image comes from: the EEPROM as read at the
// opening, blank or not; or the driver's working set, when the read failed and
// in the records of earlier versions, which kept nothing else.
enum class AsFoundSource { Eeprom, Driver };

// The kinds of record, as stored.
inline constexpr const char* kOpened = "opened";
inline constexpr const char* kMeasurement = "measurement";
inline constexpr const char* kCoefficients = "coefficients";
inline constexpr const char* kSelfTest = "selftest";
inline constexpr const char* kCheck = "check";
inline constexpr const char* kClosed = "closed";
// The reference standard and the ambient conditions of a session.
inline constexpr const char* kConditions = "conditions";

// Who, where and with what a record was made; the same for every kind.
struct Stamp {
    std::string at; // UTC, "2026-12-18T20:53:28.123Z"
    std::string user;
    std::string bench;
    std::string programVersion;
    std::string mathCrc; // eight hexadecimal digits
};

struct Record {
    std::string key;     // unique: a retry of the same record stores nothing twice
    std::string session; // the key of the session's opening record
    int seq = 0;         // the record's place in its session, from 0
    std::string kind;
    Stamp stamp;
    nlohmann::json body; // texts UTF-8

    std::string toJson() const;
    // nullopt when the text is not a record (a damaged spool file), with why
    // filled: not JSON, a field missing or of the wrong type or range.
    static std::optional<Record> fromJson(const std::string& text, std::string& why);
    static std::optional<Record> fromJson(const std::string& text);
    // Why the record cannot be stored as it is (a field of the wrong type or
    // range, its body not of its kind), or empty when it can.
    std::string problem() const;
};

// Results of one channel of a measurement block, as the protocol prints them.
struct ChannelResult {
    double un = 0;    // nominal voltage
    double ux = 0;    // filtered mean
    double dus = 0;   // Ux - Un
    double dumax = 0; // largest deviation
    double axs = 0;   // systematic deviation, % of Un
    double axmax = 0; // largest deviation, % of Un
    double an = 0;    // permissible error, % of Un
    int digits = 2;   // Un and Ux print with digits + 1 decimals
    bool pass = false;
};

struct MeasurementBlock {
    int rangeCode = 3; // 1 = 0.1 V, 2 = 1 V, 3 = 10 V
    double applied = 0;
    std::array<double, kChannels> permErr{};
    std::vector<double> readings; // sample-major, kChannels values a sample
    std::array<ChannelResult, kChannels> channels{};
};

// One name and value the operator typed in or the check measured.
struct Entry {
    std::string name;
    std::string value;
};

struct CheckSection {
    int kind = 0; // the check's number on the verification page
    std::string title;
    std::vector<Entry> entries;
    std::vector<Entry> measured;
};

struct ModuleIdentity {
    std::string carrierText;
    std::string resource;     // the carrier's VISA resource name
    unsigned crateLA = 0;     // the carrier's crate address
    unsigned slot = 0;        // the module's mezzanine slot on the carrier, 1 to 4
    unsigned carrierSlot = 0; // the carrier's slot in its crate
};

// What the operator gave at the start of a session: the serial number of the
// standard that supplies the voltages (empty: none named), the temperature in
// degrees Celsius and the relative humidity in per cent (each optional), and
// the module's serial or asset number when the operator gave it then (empty:
// not given).
struct SessionConditions {
    std::string standard;
    std::optional<double> temperature;
    std::optional<double> humidity;
    std::string moduleNumber;
};

// Bodies of each kind, and back (nullopt when the body is not of that kind).
nlohmann::json openedBody(const ModuleIdentity& module, const CoefficientImage& asFound,
                          AsFoundSource source = AsFoundSource::Eeprom);
nlohmann::json measurementBody(const MeasurementBlock& block);
nlohmann::json coefficientsBody(const CoefficientImage& replaced, const CoefficientImage& written, int status);
nlohmann::json selfTestBody(int code, const std::string& text);
nlohmann::json checkBody(const CheckSection& check);
nlohmann::json conditionsBody(const SessionConditions& conditions);

std::optional<ModuleIdentity> moduleOf(const nlohmann::json& openedBody);
AsFoundSource asFoundSourceOf(const nlohmann::json& openedBody);
std::optional<MeasurementBlock> measurementOf(const nlohmann::json& body);
std::optional<CheckSection> checkOf(const nlohmann::json& body);
std::optional<SessionConditions> conditionsOf(const nlohmann::json& body);

// A coefficient image as 208 hexadecimal digits, and back.
std::string hexOf(const CoefficientImage& image);
std::optional<CoefficientImage> imageOf(const std::string& hex);

// Gain of channel 0..3, range index 0..2, polarity 0..1 in an image.
float gainOf(const CoefficientImage& image, int channel, int range, int polarity);
// The image holds coefficients: its validity marker is set. A blank EEPROM's
// image does not, and the driver works with its defaults instead.
bool holdsCoefficients(const CoefficientImage& image);

// "Норма" / "Не норма", and the verdict of a whole block.
const char* verdictText(bool pass);
bool blockPasses(const MeasurementBlock& block);

// The range's name as the measurement page shows it.
const char* rangeName(int rangeCode);

} // namespace tk6v::records
