#pragma once
// What the program calls to keep each module's history: one line at each point
// where it opens a module, logs a measurement block, writes coefficients, runs
// the self-test or a verification check, and closes the module. Texts come as
// the program holds them (Windows-1251). Without records installed (setting
// "off", or no ProgramRecords) every call does nothing.

#include <functional>
#include <memory>
#include <string>

#include "records/record.h"

namespace tk6v::records {

class Recorder;

// The records of the program's run, from the setting in force (TK6V_RECORDS or
// the settings file). onWaiting runs on the program's thread, through its event
// loop, once each time records start waiting for the database.
class ProgramRecords {
public:
    explicit ProgramRecords(std::function<void()> onWaiting);
    ~ProgramRecords();
    ProgramRecords(const ProgramRecords&) = delete;
    ProgramRecords& operator=(const ProgramRecords&) = delete;

    // Why records are off when the setting is wrong, else empty.
    const std::string& problem() const { return problem_; }
    Recorder* recorder() const { return recorder_.get(); }

private:
    std::unique_ptr<Recorder> recorder_;
    std::string problem_;
};

// Makes recorder the one the calls below reach (null: none); returns the previous one.
Recorder* install(Recorder* recorder);

// The math library the program has loaded, its CRC32 as eight hexadecimal digits.
std::string loadedMathCrc();

void moduleOpened(const char* carrierText, const char* resource, unsigned crateLA, unsigned slot,
                  const void* coefficientImage);
// samples: n samples of four volts; results: one per channel.
void measurement(int rangeCode, double applied, const double* permErr, const double* samples, int n,
                 const ChannelResult* results);
void coefficientsWritten(const void* replacedImage, const void* writtenImage, int status);
void selfTest(int code, const char* text);
// entries and measured: name, value, name, value, ..., null.
void check(int kind, const char* title, const char* const* entries, const char* const* measured);
void moduleClosed();

} // namespace tk6v::records
