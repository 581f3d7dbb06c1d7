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
    records::Stage stage = records::Stage::AsFound;
    bool judged = false; // measured after the session's last image written without error
};

struct SessionView {
    records::ModuleRow module;
    records::SessionRow session;
    std::vector<BlockView> blocks;
    std::vector<records::CheckSection> checks;
    std::vector<std::pair<int, std::string>> selfTests;                    // code, text
    records::AsFoundSource asFoundSource = records::AsFoundSource::Driver; // of the opening's image
    records::SessionState state;                                           // after the session's last record
    std::string lastLink; // the chain's link of the session's last record, empty before the chain began
    long long lastRecordId = 0;
    std::optional<records::SessionConditions> conditions; // the last given in the session
};

// The session, or nullopt: with error empty when there is no such session,
// else why it cannot be read (the database's error, or which record of it is
// damaged and how).
std::optional<SessionView> loadSession(records::Store& store, long long sessionId, std::string& error);

// What the as-found image is called when the EEPROM held none.
inline constexpr const char* kBlankEeprom = "EEPROM пуст (коэффициенты по умолчанию)";

// The session's stage and verdict in words, as the history and the
// certificate's conclusion give them: "Норма по измерениям после калибровки".
const std::string& judgementOf(const records::SessionState& state);

// The seven figures of a channel's line, as the protocol prints them.
std::vector<std::string> protocolFigures(const records::ChannelResult& r);

// "ТК6В N 2 на <carrier>", as the program names a module.
std::string moduleTitle(const records::ModuleIdentity& m);

// "2026-12-18 20:53:28 UTC" from a stored time.
std::string readableTime(const std::string& utc);

// The coefficient table's rows 0..5: "+0.1 B", "+1 B", "+10 B", "-0.1 B",
// "-1 B", "-10 B", the three ranges of each polarity; the label and the gain
// of channel 0..3 in a row.
inline constexpr int kCoefficientRows = 6;
const char* coefficientRowLabel(int row);
float gainInRow(const records::CoefficientImage& image, int channel, int row);

} // namespace tk6v::recordstool
