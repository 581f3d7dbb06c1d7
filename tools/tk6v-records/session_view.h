#pragma once
// One session as the certificate and the export read it: its module, its
// opening and everything recorded in it, in order.

#include <optional>
#include <string>
#include <vector>

#include "records/store.h"

namespace tk6v::recordstool {

struct BlockView {
    records::MeasurementBlock block;
    std::string at;
    bool asLeft = false; // measured after coefficients were written in the session
};

struct SessionView {
    records::ModuleRow module;
    records::SessionRow session;
    std::vector<BlockView> blocks;
    std::vector<records::CheckSection> checks;
    std::vector<std::pair<int, std::string>> selfTests;   // code, text
    std::optional<records::SessionConditions> conditions; // the last given in the session
};

// The session, or nullopt: with error empty when there is no such session,
// else why it cannot be read (the database's error, or which record of it is
// damaged and how).
std::optional<SessionView> loadSession(records::Store& store, long long sessionId, std::string& error);

// The seven figures of a channel's line, as the protocol prints them.
std::vector<std::string> protocolFigures(const records::ChannelResult& r);

// "ТК6В N 2 на <carrier>", as the program names a module.
std::string moduleTitle(const records::ModuleIdentity& m);

// "2026-12-18 20:53:28 UTC" from a stored time.
std::string readableTime(const std::string& utc);

// Row labels of the coefficient table, row 0..5: "+0.1 B" ... "-10 B".
const char* coefficientRowLabel(int row);

} // namespace tk6v::recordstool
