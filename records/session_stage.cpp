/*
 * Folds a session's records one at a time into its stage and verdict, so after must be given them
 * in the order they were made.
 */
#include "records/session_stage.h"

namespace tk6v::records {

bool writtenWithoutError(const Record& r) {
    return r.kind == kCoefficients && r.body.is_object() && r.body.contains("status") &&
           r.body.at("status").is_number_integer() && r.body.at("status").get<long long>() >= 0;
}

SessionState after(SessionState state, const Record& r) {
    if (writtenWithoutError(r))
        return {Stage::AsLeft, std::nullopt, 0};
    if (r.kind == kMeasurement) {
        const auto block = measurementOf(r.body);
        const bool pass = block && blockPasses(*block);
        // An unreadable block counts as failed, and one failure holds until the next successful
        // write.
        state.verdict = state.verdict.value_or(true) && pass;
        ++state.judged;
    }
    return state;
}

const char* stageKey(Stage stage) {
    return stage == Stage::AsLeft ? "as-left" : "as-found";
}

} // namespace tk6v::records
