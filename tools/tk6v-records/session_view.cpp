#include "tools/tk6v-records/session_view.h"

#include <cstdio>

#include "platform/text/printable.h"

namespace tk6v::recordstool {

using text::printable;

std::optional<SessionView> loadSession(records::Store& store, long long sessionId, std::string& error) {
    error.clear();
    auto session = store.session(sessionId, &error);
    if (!session)
        return std::nullopt;
    auto module = store.module(session->moduleId, &error);
    if (!module) {
        if (error.empty())
            error = "session " + std::to_string(sessionId) + ": its module " + std::to_string(session->moduleId) +
                    " is not stored";
        return std::nullopt;
    }
    SessionView view{*module, *session, {}, {}, {}, {}};
    bool written = false;
    const auto rows = store.records(sessionId, &error);
    if (!error.empty())
        return std::nullopt;
    for (const records::RecordRow& row : rows) {
        const records::Record& r = row.record;
        const std::string problem = r.body.is_discarded() ? "its body is not JSON" : r.problem();
        if (!problem.empty()) {
            error = "session " + std::to_string(sessionId) + ", record " + std::to_string(row.id) + " (" +
                    printable(r.key) + "): " + printable(problem);
            return std::nullopt;
        }
        if (r.kind == records::kMeasurement) {
            view.blocks.push_back({*records::measurementOf(r.body), r.stamp.at, written});
        } else if (r.kind == records::kCoefficients) {
            written = written || r.body.at("status").get<int>() >= 0;
        } else if (r.kind == records::kCheck) {
            view.checks.push_back(*records::checkOf(r.body));
        } else if (r.kind == records::kSelfTest) {
            view.selfTests.emplace_back(r.body.at("code").get<int>(), r.body.at("text").get<std::string>());
        } else if (r.kind == records::kConditions) {
            view.conditions = records::conditionsOf(r.body);
        }
    }
    return view;
}

std::vector<std::string> protocolFigures(const records::ChannelResult& r) {
    char un[64], ux[64], dus[64], dumax[64], axs[64], axmax[64], an[64];
    const int precision = r.digits + 1;
    std::snprintf(un, sizeof un, "%.*e", precision, r.un);
    std::snprintf(ux, sizeof ux, "%.*e", precision, r.ux);
    std::snprintf(dus, sizeof dus, "%.1e", r.dus);
    std::snprintf(dumax, sizeof dumax, "%3.3e", r.dumax);
    std::snprintf(axs, sizeof axs, "%3.3f%%", r.axs);
    std::snprintf(axmax, sizeof axmax, "%3.3f%%", r.axmax);
    std::snprintf(an, sizeof an, "%3.3f%%", r.an);
    return {un, ux, dus, dumax, axs, axmax, an};
}

std::string moduleTitle(const records::ModuleIdentity& m) {
    return "ТК6В N " + std::to_string(m.slot) + " на " + m.carrierText;
}

std::string readableTime(const std::string& utc) {
    if (utc.size() < 19)
        return utc;
    return utc.substr(0, 10) + " " + utc.substr(11, 8) + " UTC";
}

const char* coefficientRowLabel(int row) {
    static constexpr const char* kLabels[] = {"+0.1 B", "+1 B", "+10 B", "-0.1 B", "-1 B", "-10 B"};
    return row >= 0 && row < 6 ? kLabels[row] : "?";
}

} // namespace tk6v::recordstool
