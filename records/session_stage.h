#pragma once
// The one rule for where a session stands: the store keeps it as it stores
// each record, and the certificate, the export and the history read it.

#include <optional>

#include "records/record.h"

namespace tk6v::records {

// As found until an image is written without error, as left after it.
enum class Stage { AsFound, AsLeft };

struct SessionState {
    Stage stage = Stage::AsFound;
    // The verdict of the blocks measured since the last image written without
    // error (since the opening before any), and how many; none measured yet.
    std::optional<bool> verdict;
    int judged = 0;
};

// A coefficients record whose write succeeded: a failed write changes nothing.
bool writtenWithoutError(const Record& record);

// The state after the record: a successful write starts the judgement anew,
// a block adds its verdict, any other record leaves it.
SessionState after(SessionState state, const Record& record);

// The stage as the export names it: "as-found" / "as-left".
const char* stageKey(Stage stage);

} // namespace tk6v::records
