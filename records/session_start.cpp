/*
 * Works out what to ask at a session's start from the stored choices and from the positions opened
 * in this run. readSessionChoices fills the choices from the store, SessionChoiceCache passes them
 * between threads under its mutex, and sessionStartOf combines them without touching the database.
 */
#include "records/session_start.h"

#include <algorithm>

namespace tk6v::records {

namespace {

bool samePosition(const ModuleIdentity& a, const ModuleIdentity& b) {
    return a.carrierText == b.carrierText && a.resource == b.resource && a.crateLA == b.crateLA &&
           a.carrierSlot == b.carrierSlot && a.slot == b.slot;
}

} // namespace

// error must come in empty, since each read is judged by it. The first failure skips the rest, and
// no partial choices are returned.
std::optional<SessionChoices> readSessionChoices(Store& store, const std::string& bench, std::string& error) {
    SessionChoices out;
    out.standards = store.standards(&error);
    if (error.empty())
        out.lastStandard = store.lastStandardOn(bench, &error);
    if (error.empty())
        out.positions = store.positionsOn(bench, &error);
    if (!error.empty())
        return std::nullopt;
    return out;
}

bool expiredOn(const StandardRow& standard, const Date& day) {
    const auto due = dateOf(standard.dueOn);
    // A standard due on the day itself is still valid.
    return !due || *due < day;
}

SessionStart sessionStartOf(const std::optional<SessionChoices>& choices, const ModuleIdentity& module,
                            const std::vector<PositionRow>& openedBefore, const std::string& chosen,
                            const LabSettings& lab) {
    SessionStart start;
    start.lab = lab;
    start.askNumber = true;
    if (choices) {
        start.standardsKnown = true;
        start.standards = choices->standards;
        // A serial that is not among the standards leaves the default empty.
        const std::string wanted = chosen.empty() ? choices->lastStandard : chosen;
        if (std::any_of(start.standards.begin(), start.standards.end(),
                        [&](const StandardRow& s) { return s.serial == wanted; }))
            start.defaultStandard = wanted;
        for (const PositionRow& p : choices->positions)
            if (samePosition(p.identity, module)) {
                start.askNumber = false;
                start.knownNumber = p.number;
            }
    }
    // Later than what was read: a number given in this run may not be stored yet.
    for (const PositionRow& p : openedBefore)
        if (samePosition(p.identity, module)) {
            // An empty number from this run does not hide the one read from the database.
            start.askNumber = false;
            if (!p.number.empty())
                start.knownNumber = p.number;
        }
    return start;
}

void SessionChoiceCache::firstRead(std::optional<SessionChoices> choices) {
    {
        std::lock_guard lock(mutex_);
        // A refresh may finish before the first read does; its choices are then kept.
        if (!firstDone_)
            choices_ = std::move(choices);
        firstDone_ = true;
    }
    read_.notify_all();
}

void SessionChoiceCache::refresh(SessionChoices choices) {
    {
        std::lock_guard lock(mutex_);
        choices_ = std::move(choices);
        firstDone_ = true;
    }
    read_.notify_all();
}

std::optional<SessionChoices> SessionChoiceCache::get(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    // The predicate covers a read that ended before the wait began. After a time-out the choices
    // are still nullopt.
    read_.wait_for(lock, wait, [this] { return firstDone_; });
    return choices_;
}

} // namespace tk6v::records
