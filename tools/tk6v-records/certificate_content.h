#pragma once
// What the certificate says of a session, apart from how it is drawn: the
// uncertainty and verdict of every result under the lab's decision rule,
// whether the procedure was measured whole, and the conclusion.

#include <optional>
#include <string>
#include <vector>

#include "records/due.h"
#include "records/lab.h"
#include "records/store.h"
#include "records/uncertainty.h"
#include "tools/tk6v-records/session_view.h"

namespace tk6v::recordstool {

// What the certificate carries beside the session itself.
struct CertificateFacts {
    std::string number;
    std::string replaces; // the number this one replaces, or empty
    std::string issuedAt; // UTC
    std::string issuedBy;
    std::string moduleNumber; // its serial or asset number, or empty
    records::LabSettings lab;
    std::string standardSerial;                   // as the session named it, or empty
    std::optional<records::StandardRow> standard; // the lab's record of it, when kept
    int intervalMonths = 12;
};

// One channel of one block with its budget and verdict.
struct ResultLine {
    int block = 0; // 1, 2, ... in the session's order
    const BlockView* view = nullptr;
    int channel = 0;
    records::Budget budget;
    records::Decision decision = records::Decision::Fail;
};

std::vector<ResultLine> resultLines(const SessionView& view, const CertificateFacts& facts);

// The points of the procedure ("+0,1 В" ... "-10 В") not measured among the
// blocks the conclusion judges (those since the last image written without
// error, when one was).
std::vector<std::string> missingPoints(const SessionView& view);

// Coefficients were written to the module without error in the session.
bool adjusted(const SessionView& view);

// "Заключение: ..." from the lines the conclusion judges.
std::string conclusionText(const SessionView& view, const std::vector<ResultLine>& lines);
// The session passed whole: every point measured and every judged result "Норма".
bool passedWhole(const SessionView& view, const std::vector<ResultLine>& lines);

// The next due date, when the session passed whole.
std::optional<records::Date> nextDueDate(const SessionView& view, const std::vector<ResultLine>& lines,
                                         int intervalMonths);

std::string decisionRuleText(records::DecisionRule rule);

// A point of the procedure: row 0..5 as the coefficient tables order them,
// "+0,1 В" ... "-10 В".
std::string pointName(int row);
// "0,1 В", "1 В", "10 В" for range codes 1 to 3.
std::string rangeText(int rangeCode);

} // namespace tk6v::recordstool
