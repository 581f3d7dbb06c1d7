/*
 * Works out what a certificate says of a loaded session: a budget and verdict for each channel of
 * each block, the points not measured, the conclusion sentence and the next due date. Callers
 * build the lines with resultLines first and hand them, with the same view, to conclusionText,
 * passedWhole and nextDueDate. The lines point into view.blocks, so the view must outlive them and
 * its blocks must not move meanwhile. pointOf and pointName share one row order, which ties a
 * measured block to the name printed when its point is missing.
 */
#include "tools/tk6v-records/certificate_content.h"

#include <array>

namespace tk6v::recordstool {

namespace {

constexpr int kRanges = 3;
constexpr int kPoints = 2 * kRanges;

// The row of the coefficient tables a block measures, or -1 for 0 V.
int pointOf(const records::MeasurementBlock& block) {
    // A block at 0 V or with a range code outside 1 to 3 stands for no point, so it can never make
    // the procedure look complete.
    if (block.applied == 0 || block.rangeCode < 1 || block.rangeCode > kRanges)
        return -1;
    // Positive points take rows 0 to 2 and negative ones rows 3 to 5: a negative value on range
    // code 2 gives 3 + 2 - 1 = 4, which pointName calls "-1 В". The sign alone is read, not the
    // magnitude.
    return (block.applied < 0 ? kRanges : 0) + block.rangeCode - 1;
}

} // namespace

std::vector<ResultLine> resultLines(const SessionView& view, const CertificateFacts& facts) {
    std::optional<records::StandardAccuracy> accuracy;
    if (facts.standard)
        accuracy = facts.standard->accuracy;
    std::vector<ResultLine> lines;
    int number = 0;
    for (const BlockView& b : view.blocks) {
        ++number;
        // The code step in the budget must come from the coefficients that belong to the block's
        // stage; without an as-left image the as-found one serves.
        const records::CoefficientImage& image =
            b.stage == records::Stage::AsLeft && view.session.asLeft ? *view.session.asLeft : view.session.asFound;
        for (int c = 0; c < records::kChannels; ++c) {
            // Fail is a placeholder until decide runs, because the verdict needs the expanded
            // uncertainty of the budget built here.
            ResultLine line{number, &b, c,
                            records::budgetOf(b.block, c, accuracy, records::codeStep(image, b.block, c)),
                            records::Decision::Fail};
            line.decision =
                records::decide(facts.lab.rule, b.block.channels[c], b.block.permErr[c], line.budget.expanded);
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

std::vector<std::string> missingPoints(const SessionView& view) {
    // One flag per point, so repeated blocks count once, and a point measured only in blocks not
    // judged is still missing.
    std::array<bool, kPoints> measured{};
    for (const BlockView& b : view.blocks)
        if (b.judged)
            if (const int point = pointOf(b.block); point >= 0)
                measured[static_cast<std::size_t>(point)] = true;
    std::vector<std::string> missing;
    for (int row = 0; row < kPoints; ++row)
        if (!measured[static_cast<std::size_t>(row)])
            missing.push_back(pointName(row));
    return missing;
}

bool adjusted(const SessionView& view) {
    return view.state.stage == records::Stage::AsLeft;
}

bool passedWhole(const SessionView& view, const std::vector<ResultLine>& lines) {
    // Lines cannot show a point that was never measured, so completeness is tested apart; it also
    // keeps an empty session, whose loop would find nothing wrong, from passing.
    if (!missingPoints(view).empty())
        return false;
    for (const ResultLine& l : lines)
        if (l.view->judged && l.decision != records::Decision::Pass)
            return false;
    return true;
}

std::string conclusionText(const SessionView& view, const std::vector<ResultLine>& lines) {
    // Tested before the missing points, since an empty session would otherwise be reported as a
    // list of all six.
    if (view.blocks.empty())
        return "Заключение: измерения не проводились, поверка не завершена.";
    const std::vector<std::string> missing = missingPoints(view);
    if (!missing.empty()) {
        std::string text = "Заключение: поверка не завершена: не измерены";
        for (std::size_t i = 0; i < missing.size(); ++i)
            text += (i == 0 ? " " : ", ") + missing[i];
        return text + (adjusted(view) ? " после записи коэффициентов." : ".");
    }
    int counted = 0;
    bool fail = false, conditional = false;
    // Lines of blocks not judged carry verdicts too, but neither the count nor the conclusion may
    // include them.
    for (const ResultLine& l : lines)
        if (l.view->judged) {
            ++counted;
            fail = fail || l.decision == records::Decision::Fail;
            conditional = conditional || l.decision == records::Decision::Conditional;
        }
    // The worst verdict wins: one Fail outranks any number of Conditional, and Pass is left when
    // neither flag was raised.
    const records::Decision verdict = fail          ? records::Decision::Fail
                                      : conditional ? records::Decision::Conditional
                                                    : records::Decision::Pass;
    return std::string("Заключение по ") + (adjusted(view) ? "измерениям после калибровки" : "измерениям") +
           " (результатов: " + std::to_string(counted) + "): " + records::decisionText(verdict) + ".";
}

std::optional<records::Date> nextDueDate(const SessionView& view, const std::vector<ResultLine>& lines,
                                         int intervalMonths) {
    // The interval runs from the date the session was opened, not from the certificate's issue; a
    // stamp that yields no date gives no due date.
    const auto opened = records::dateOf(view.session.stamp.at);
    if (!opened || !passedWhole(view, lines))
        return std::nullopt;
    return records::addMonths(*opened, intervalMonths);
}

std::string decisionRuleText(records::DecisionRule rule) {
    if (rule == records::DecisionRule::Simple)
        return "Правило принятия решения: простое принятие (без защитной полосы): «Норма», когда "
               "отклонение не превышает допускаемую погрешность; неопределённость U указана для сведения.";
    return "Правило принятия решения: принятие с защитной полосой w = U (ILAC-G8): «Норма», когда |dUs| ≤ "
           "допуск − U; «Не норма», когда |dUs| > допуск + U; «условно» между ними.";
}

std::string pointName(int row) {
    static constexpr const char* kNames[kPoints] = {"+0,1 В", "+1 В", "+10 В", "-0,1 В", "-1 В", "-10 В"};
    return row >= 0 && row < kPoints ? kNames[row] : "?";
}

std::string rangeText(int rangeCode) {
    static constexpr const char* kNames[kRanges] = {"0,1 В", "1 В", "10 В"};
    // Codes start at 1 and the table at 0, so code 3 reads entry 2, "10 В".
    return rangeCode >= 1 && rangeCode <= kRanges ? kNames[rangeCode - 1] : "?";
}

} // namespace tk6v::recordstool
