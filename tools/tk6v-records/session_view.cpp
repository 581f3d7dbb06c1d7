/*
 * Rebuilds one session from the store by replaying its records in stored order, and turns its
 * values into the words and figures a reader sees. The loader folds each record into a running
 * state and sorts the measurements, checks and self-tests into lists, giving up the whole view at
 * the first damaged record. The other functions keep no state between calls, apart from one table
 * of verdict texts built on first use.
 */
#include "tools/tk6v-records/session_view.h"

#include <cstdio>

#include "platform/text/printable.h"
#include "protocol/result_line.h"

namespace tk6v::recordstool {

using text::printable;

std::optional<SessionView> loadSession(records::Store& store, long long sessionId, std::string& error) {
    // Callers tell "no such session" from a failure by whether error is empty, so text left from
    // an earlier call must go first.
    error.clear();
    auto session = store.session(sessionId, &error);
    if (!session)
        return std::nullopt;
    auto module = store.module(session->moduleId, &error);
    if (!module) {
        // The session exists here, so an empty error would read as "no such session"; a module
        // that is simply absent gets its own message.
        if (error.empty())
            error = "session " + std::to_string(sessionId) + ": its module " + std::to_string(session->moduleId) +
                    " is not stored";
        return std::nullopt;
    }
    SessionView view{*module, *session, {}, {}, {}, records::AsFoundSource::Driver, {}, {}, 0, {}};
    const auto rows = store.records(sessionId, &error);
    // An empty list is also a valid result, so only error shows that the read failed.
    if (!error.empty())
        return std::nullopt;
    for (const records::RecordRow& row : rows) {
        const records::Record& r = row.record;
        // A body that did not parse is caught before problem() is asked. The unchecked
        // dereferences and at() calls below rely on this test.
        const std::string problem = r.body.is_discarded() ? "its body is not JSON" : r.problem();
        if (!problem.empty()) {
            error = "session " + std::to_string(sessionId) + ", record " + std::to_string(row.id) + " (" +
                    printable(r.key) + "): " + printable(problem);
            return std::nullopt;
        }
        // The state advances before the record is filed, so a block takes the stage that holds
        // after it. The final judged count marks the tail of the list: with 5 blocks and judged 2,
        // those at 3 and 4.
        view.state = records::after(view.state, r);
        view.lastLink = row.chainHash;
        view.lastRecordId = row.id;
        if (r.kind == records::kOpened) {
            view.asFoundSource = records::asFoundSourceOf(r.body);
        } else if (r.kind == records::kMeasurement) {
            view.blocks.push_back({*records::measurementOf(r.body), r.stamp.at, view.state.stage, false});
        } else if (r.kind == records::kCheck) {
            view.checks.push_back(*records::checkOf(r.body));
        } else if (r.kind == records::kSelfTest) {
            view.selfTests.emplace_back(r.body.at("code").get<int>(), r.body.at("text").get<std::string>());
        } else if (r.kind == records::kConditions) {
            view.conditions = records::conditionsOf(r.body);
        }
    }
    // The blocks the verdict judges are the last ones, those since the last write.
    for (std::size_t i = view.blocks.size() - static_cast<std::size_t>(view.state.judged); i < view.blocks.size(); ++i)
        view.blocks[i].judged = true;
    return view;
}

const std::string& judgementOf(const records::SessionState& state) {
    // Made once: a long history gives one a session.
    static const std::string texts[2][3] = {
        {"измерения не проводились", std::string(records::verdictText(false)) + " по измерениям",
         std::string(records::verdictText(true)) + " по измерениям"},
        {"после калибровки измерения не проводились",
         std::string(records::verdictText(false)) + " по измерениям после калибровки",
         std::string(records::verdictText(true)) + " по измерениям после калибровки"}};
    // The column is 0 without a verdict, 1 for false and 2 for true. The reference stays valid
    // because the table is static.
    return texts[state.stage == records::Stage::AsLeft ? 1 : 0]
                [state.verdict ? 1 + static_cast<int>(*state.verdict) : 0];
}

std::vector<std::string> protocolFigures(const records::ChannelResult& r) {
    const auto figures = protocol::resultFigures(r.un, r.ux, r.dumax, r.an, r.axs, r.axmax, r.digits);
    return {figures.begin(), figures.end()};
}

std::string moduleTitle(const records::ModuleIdentity& m) {
    return "ТК6В N " + std::to_string(m.slot) + " на " + m.carrierText;
}

std::string readableTime(const std::string& utc) {
    if (utc.size() < 19)
        return utc;
    // Characters 0-9 are the date and 11-18 the time; the separator at 10 and anything past 18 are
    // dropped. Shorter text was returned unchanged.
    return utc.substr(0, 10) + " " + utc.substr(11, 8) + " UTC";
}

const char* coefficientRowLabel(int row) {
    static constexpr const char* kLabels[] = {"+0.1 B", "+1 B", "+10 B", "-0.1 B", "-1 B", "-10 B"};
    return row >= 0 && row < kCoefficientRows ? kLabels[row] : "?";
}

float gainInRow(const records::CoefficientImage& image, int channel, int row) {
    // Row 4, "-1 B", gives range 4 % 3 = 1 and polarity 4 / 3 = 1. Unlike the label, row is not
    // range-checked here.
    return records::gainOf(image, channel, row % coeff::kRanges, row / coeff::kRanges);
}

} // namespace tk6v::recordstool
