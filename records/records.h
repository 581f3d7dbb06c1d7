#pragma once
// What the program calls to keep each module's history: one line at each point
// where it opens a module, logs a measurement block, writes coefficients, runs
// the self-test or a verification check, and closes the module. Texts the
// program holds come in Windows-1251, names written at the call in UTF-8.
// Without records installed (setting "off", or no ProgramRecords) every call
// does nothing.

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

#include "records/due.h"
#include "records/lab.h"
#include "records/record.h"
#include "records/session_start.h"
#include "visa.h"

class QThread;

namespace tk6v::records {

class Recorder;

// The records of the program's run, from the setting in force (TK6V_RECORDS or
// the settings file), spooled for that database only. onWaiting runs on the
// program's thread, through its event loop and 1.5 s late (after the status
// line's hold of the message just shown), once each time records start waiting
// for the database, with which database and why in Windows-1251 ("FILE:
// reason"); standard error has the same at once.
class ProgramRecords {
public:
    // onDue, when given, runs the same way, 1.5 s after a module's opening is
    // stored, when the module was verified: "Поверка действительна до
    // DD.MM.YYYY" in Windows-1251 and how that stands today.
    explicit ProgramRecords(std::function<void(const std::string& notice)> onWaiting,
                            std::function<void(DueLevel level, const std::string& text)> onDue = {});
    ~ProgramRecords();
    ProgramRecords(const ProgramRecords&) = delete;
    ProgramRecords& operator=(const ProgramRecords&) = delete;

    // Why records are off when the setting is wrong, else empty.
    const std::string& problem() const { return problem_; }
    Recorder* recorder() const { return recorder_.get(); }

private:
    std::unique_ptr<Recorder> recorder_;
    std::string problem_;
    // The session starts' choices, read once at the start off the program's
    // thread and again after each opening is stored.
    SessionChoiceCache choices_;
    LabSettings lab_;
    std::unique_ptr<QThread> firstRead_;
};

// Makes recorder the one the calls below reach (null: none); returns the previous one.
Recorder* install(Recorder* recorder);

// The math library the program has loaded, its CRC32 as eight hexadecimal digits.
std::string loadedMathCrc();

// The module just bound on mezzanine slot `slot` of the carrier session
// `carrier`: its identity (the carrier's text through the carrier library) and
// the 104 bytes read from its EEPROM at the opening, blank or not, as found;
// eepromImage null when the read failed, and the driver session `mez`'s
// working set is recorded instead, said to be that.
void moduleOpened(ViSession mez, ViSession carrier, const char* resource, unsigned crateLA, unsigned carrierSlot,
                  unsigned slot, const void* eepromImage);

// The protocol's judgement of one channel (the check-log module's ChkDeviation).
using DeviationCheck = int (*)(const double* samples, int n, int stride, int channel, double nominal, double permErr,
                               double* mean, double* maxDev, double* limitPct, double* sysPct, double* maxPct,
                               int* digits);
// A block of n samples of four volts just written to the protocol: the range
// the session `mez` is set to, and each channel judged by `judge` exactly as
// the protocol judged it.
void measurement(ViSession mez, double applied, const double* permErr, const double* samples, int n,
                 DeviationCheck judge);

// The 104-byte image just written to the EEPROM, and the write's status.
void coefficientsWritten(const void* image, int status);

void selfTest(int code, const char* text);

// One name and value of a check: a number, or a text the program holds.
struct Field {
    Field(const char* name, double value);
    Field(const char* name, int value);
    Field(const char* name, const char* programText);
    Entry entry;
};
// A verification check just written to the protocol, by its number on the
// verification page: what the operator typed in and what it measured.
void check(int kind, std::initializer_list<Field> entries, std::initializer_list<Field> measured = {});

void moduleClosed();

// What to ask at the start of the session just opened (texts in UTF-8);
// nullopt when the program keeps no records or opened no module. Waits, once,
// at most a database's connection time for the first read of the choices.
std::optional<SessionStart> sessionStart();
// What the operator gave at the session's start (texts in UTF-8): recorded as
// its conditions; the standard is offered first at the next session's start.
void sessionStarted(const SessionConditions& given);

// The check's title as the verification page lists it (UTF-8), or empty.
std::string checkTitle(int kind);

} // namespace tk6v::records
