/*
 * Gathers one session from the store into a view and supplies the texts that label and format it.
 * Records are sorted by kind in the order the store returns them, and that order decides whether a
 * block counts as as-found or as-left.
 */
#include "tools/tk6v-records/session_view.h"

#include <cstdio>

namespace tk6v::recordstool {

std::optional<SessionView> loadSession(records::Store& store, long long sessionId) {
    auto session = store.session(sessionId);
    if (!session)
        return std::nullopt;
    auto module = store.module(session->moduleId);
    if (!module)
        return std::nullopt;
    SessionView view{*module, *session, {}, {}, {}};
    // Turns true at the first accepted coefficient write and stays so; blocks already added keep
    // their as-found mark.
    bool written = false;
    for (const records::RecordRow& row : store.records(sessionId)) {
        const records::Record& r = row.record;
        if (r.kind == records::kMeasurement) {
            // A body that does not parse is skipped, and the session still loads.
            if (auto block = records::measurementOf(r.body))
                view.blocks.push_back({*block, r.stamp.at, written});
        } else if (r.kind == records::kCoefficients) {
            // A missing status counts as -1, so only a status of 0 or more marks a write.
            written = written || r.body.value("status", -1) >= 0;
        } else if (r.kind == records::kCheck) {
            if (auto check = records::checkOf(r.body))
                view.checks.push_back(*check);
        } else if (r.kind == records::kSelfTest) {
            view.selfTests.emplace_back(r.body.value("code", 0), r.body.value("text", std::string{}));
        }
    }
    return view;
}

std::vector<std::string> protocolFigures(const records::ChannelResult& r) {
    char un[64], ux[64], dus[64], dumax[64], axs[64], axmax[64], an[64];
    // Digits after the point: with r.digits 4, 1 prints as 1.00000e+00.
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
    // Text too short to cut is returned unchanged. Otherwise the character at position 10, between
    // date and time, becomes a blank and anything past the seconds is dropped.
    if (utc.size() < 19)
        return utc;
    return utc.substr(0, 10) + " " + utc.substr(11, 8) + " UTC";
}

const char* coefficientRowLabel(int row) {
    static constexpr const char* kLabels[] = {"+0.1 B", "+1 B", "+10 B", "-0.1 B", "-1 B", "-10 B"};
    return row >= 0 && row < 6 ? kLabels[row] : "?";
}

} // namespace tk6v::recordstool
