#pragma once
// A module's history as "tk6v-records history" prints it, a session at a
// time, appended to one text without a string of its own for any field.

#include <optional>
#include <string>

#include "records/store.h"

namespace tk6v::recordstool {

class HistoryText {
public:
    // Appends the session: its opening and closing, its coefficients as found
    // and as left, its judgement, and every outcome recorded in it.
    void append(std::string& out, const records::HistoryRow& session);

private:
    // The image the module held at the end of the session before: a session
    // opening on it shows it by reference, not as a table again.
    std::optional<records::CoefficientImage> held_;
    long long heldBy_ = 0;
};

} // namespace tk6v::recordstool
