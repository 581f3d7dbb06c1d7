#pragma once
// What the operator typed at a session's start, read and judged against the
// lab's settings: the module's number, the standard chosen, the temperature
// and the humidity. Typed texts and the texts shown are Windows-1251; the
// conditions recorded are UTF-8, as the records keep them.

#include <optional>
#include <string>
#include <vector>

#include "records/due.h"
#include "records/record.h"
#include "records/session_start.h"

namespace tk6v::session {

struct SessionFields {
    std::string moduleNumber; // as typed; read only when the start asks for it
    int standard = -1;        // into the start's standards; -1: none named
    std::string temperature;  // as typed, empty: not measured
    std::string humidity;
};

struct SessionEntry {
    // What is recorded; nullopt when the entry is refused.
    std::optional<records::SessionConditions> conditions;
    // Why it cannot be taken as it stands: the operator corrects it.
    std::string refusal;
    // What is taken but wrong for the lab: an expired standard, conditions
    // outside the lab's limits.
    std::vector<std::string> warnings;
};

SessionEntry readSessionEntry(const SessionFields& fields, const records::SessionStart& start,
                              const records::Date& today);

// A figure typed with a point or a comma, spaces around it allowed: nullopt
// inside when nothing was typed, nullopt outside when it is no number.
std::optional<std::optional<double>> typedFigure(const std::string& typed);

// A lab's limits as the popup and its warnings show them: "15.0..25.0".
std::string limitsText(const records::Limits& limits);

// The standard as the choice lists it: name, serial and due date, and whether
// it has expired by today.
std::string standardLabel(const records::StandardRow& standard, const records::Date& today);

} // namespace tk6v::session
