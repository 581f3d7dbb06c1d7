#pragma once
// A DC voltage calibrator that takes SCPI program messages: the identification,
// reset, clear and operation-complete commands, the error queue, the source
// voltage and the output switch. It keeps its own error queue; the output
// (level and switch) is passed in, since the bench keeps it in its lasting state
// so that every process sees the same calibrator.

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace tk6v::sim {

struct CalibratorOutput {
    double volts = 0.0; // the source level set
    bool on = false;    // the output terminals carry it
    bool operator==(const CalibratorOutput&) const = default;
};

// SCPI error numbers the calibrator queues.
namespace scpi {
inline constexpr int kUndefinedHeader = -113;
inline constexpr int kDataTypeError = -104;
inline constexpr int kMissingParameter = -109;
inline constexpr int kDataOutOfRange = -222;
inline constexpr int kDeviceSpecific = -300;
inline constexpr int kQueueOverflow = -350;
} // namespace scpi

class ScpiCalibrator {
public:
    static constexpr std::size_t kQueueDepth = 16;

    ScpiCalibrator(std::string identification, double limitVolts);

    // Executes one program message: commands separated by ';', a line feed at
    // the end. Returns the replies of its queries joined by ';', none when it
    // held no query. A setting beyond the limit, an unknown header or a bad
    // parameter queues an error and leaves the output as it was.
    std::optional<std::string> execute(std::string_view message, CalibratorOutput& output);

    // A calibrator with a fault refuses every setting with a device-specific error.
    void setRefusing(bool refusing) { refusing_ = refusing; }
    double limitVolts() const { return limitVolts_; }
    std::size_t queuedErrors() const { return errors_.size(); }

private:
    struct Error {
        int code;
        std::string text;
    };
    std::optional<std::string> command(std::string_view header, std::string_view parameter, CalibratorOutput& output);
    void queue(int code, const char* text);
    std::string nextError();

    std::string identification_;
    double limitVolts_;
    bool refusing_ = false;
    std::deque<Error> errors_;
};

} // namespace tk6v::sim
