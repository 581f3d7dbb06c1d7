#pragma once
// What the program asks at the start of a session: the module's number when
// the records meet its position for the first time, the reference standard
// (the lab's standards, the bench's last one offered first) and the ambient
// conditions within the lab's limits. The choices are read from the database
// off the program's thread and kept here, so that the question waits on no
// database.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "records/due.h"
#include "records/lab.h"
#include "records/record.h"
#include "records/store.h"

namespace tk6v::records {

// What the database holds for a bench's session start.
struct SessionChoices {
    std::vector<StandardRow> standards;
    std::string lastStandard; // the serial the bench's latest session named
    std::vector<PositionRow> positions;
};

// Read on the store's thread; nullopt with error when the database cannot be read.
std::optional<SessionChoices> readSessionChoices(Store& store, const std::string& bench, std::string& error);

// The questions of one session's start.
struct SessionStart {
    // The records meet the position for the first time, or cannot tell
    // (the database did not answer): ask for the module's number.
    bool askNumber = false;
    std::string knownNumber;     // the number its position carries, when it does
    bool standardsKnown = false; // false: the database did not answer
    std::vector<StandardRow> standards;
    std::string defaultStandard; // a serial among standards, or empty
    LabSettings lab;
};

// The start of a session of module, from what the database held (nullopt: it
// did not answer) and the positions opened in this run before, with the
// numbers given in it (which the database may not hold yet); chosen, when not
// empty, is the standard the operator chose last in this run.
SessionStart sessionStartOf(const std::optional<SessionChoices>& choices, const ModuleIdentity& module,
                            const std::vector<PositionRow>& openedBefore, const std::string& chosen,
                            const LabSettings& lab);

// A standard stands expired on day when its due date is before it (or is no date).
bool expiredOn(const StandardRow& standard, const Date& day);

// The choices as last read, shared between the thread that reads them and the
// program's thread.
class SessionChoiceCache {
public:
    // The first read ended: choices, or nullopt when the database did not answer.
    void firstRead(std::optional<SessionChoices> choices);
    // A later read; a failed one keeps what was read before.
    void refresh(SessionChoices choices);
    // What was read, waiting at most wait for the first read to end.
    std::optional<SessionChoices> get(std::chrono::milliseconds wait);

private:
    std::mutex mutex_;
    std::condition_variable read_;
    bool firstDone_ = false;
    std::optional<SessionChoices> choices_;
};

} // namespace tk6v::records
