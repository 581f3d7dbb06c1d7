/*
 * Computes how uncertain one channel's result is and what verdict follows from it. budgetOf draws
 * its repeatability from keptSamples, takes the code step as an argument (codeStep yields one) and
 * adds the parts as squares; decide then weighs the deviation against the permissible error with
 * the expanded uncertainty as a margin.
 */
#include "records/uncertainty.h"

#include <cmath>

namespace tk6v::records {

namespace {

constexpr double kOutlierSigmas = 1.96;

// The step of the second significant digit of v (0 for 0).
double secondDigitStep(double v) {
    // Written as a negated comparison so that NaN also gives 0 and does not reach the logarithm.
    if (!(std::fabs(v) > 0) || !std::isfinite(v))
        return 0;
    // For 0.0347 the logarithm is about -1.46, its floor -2, and the step 10^-3: the 4 is the
    // second significant digit.
    return std::pow(10.0, std::floor(std::log10(std::fabs(v))) - 1);
}

// The mean of values and the sum of their squared deviations from it.
struct Spread {
    double mean = 0;
    double squares = 0;
};
// Needs at least one value, as the mean divides by their number; both callers check the size
// first.
Spread spreadOf(const std::vector<double>& values) {
    Spread s;
    for (double v : values)
        s.mean += v;
    s.mean /= static_cast<double>(values.size());
    for (double v : values)
        s.squares += (v - s.mean) * (v - s.mean);
    return s;
}

} // namespace

std::vector<double> keptSamples(const MeasurementBlock& block, int channel) {
    std::vector<double> all;
    // Readings of the channels are interleaved, so one channel is every kChannels-th entry from
    // its zero-based index.
    for (std::size_t i = static_cast<std::size_t>(channel); i < block.readings.size(); i += kChannels)
        if (std::isfinite(block.readings[i]))
            all.push_back(block.readings[i]);
    if (all.empty())
        return all;
    const Spread spread = spreadOf(all);
    const double sigma = std::sqrt(spread.squares / static_cast<double>(all.size()));
    std::vector<double> kept;
    // The comparison is strict: with identical samples sigma is 0 and nothing passes, which is why
    // the full set is returned when kept is empty.
    for (double v : all)
        if (std::fabs(v - spread.mean) < kOutlierSigmas * sigma)
            kept.push_back(v);
    return kept.empty() ? all : kept;
}

double codeStep(const CoefficientImage& image, const MeasurementBlock& block, int channel) {
    // An applied voltage of 0 counts as positive. Range codes start at 1, gain indices at 0.
    const int polarity = block.applied < 0 ? 1 : 0;
    return std::fabs(static_cast<double>(gainOf(image, channel, block.rangeCode - 1, polarity)));
}

Budget budgetOf(const MeasurementBlock& block, int channel, const std::optional<StandardAccuracy>& standard,
                double step) {
    Budget b;
    const std::vector<double> kept = keptSamples(block, channel);
    double typeA = 0;
    // One sample has no spread to estimate and n - 1 would be 0, so type A stays 0.
    if (kept.size() > 1) {
        const double n = static_cast<double>(kept.size());
        typeA = std::sqrt(spreadOf(kept).squares / (n - 1)) / std::sqrt(n);
    }
    b.parts.push_back({"повторяемость (тип A)", typeA});
    // With 20 ppm, a floor of 50 µV and k = 2, 10 V gives (200 + 50) / 2 = 125 µV.
    if (standard)
        b.parts.push_back({"эталон (тип B)",
                           (standard->ppm * 1e-6 * std::fabs(block.applied) + standard->floorV) / standard->coverage});
    b.parts.push_back({"разрешение модуля", step / std::sqrt(12.0)});
    b.parts.push_back(
        {"округление dUs до двух значащих цифр", secondDigitStep(block.channels[channel].dus) / std::sqrt(12.0)});
    double sum = 0;
    for (const Contribution& c : b.parts)
        sum += c.u * c.u;
    b.combined = std::sqrt(sum);
    b.expanded = kCoverage * b.combined;
    return b;
}

Decision decide(DecisionRule rule, const ChannelResult& result, double permErr, double expanded) {
    if (rule == DecisionRule::Simple)
        return result.pass ? Decision::Pass : Decision::Fail;
    // With a limit of 10 and U = 2, a deviation up to 8 can pass, one above 12 fails, and those
    // between are conditional.
    const double dev = std::fabs(result.dus);
    const double limit = std::fabs(permErr);
    // NaN makes both comparisons below false and would end as Conditional, so it is failed here.
    if (!std::isfinite(dev) || !std::isfinite(expanded))
        return Decision::Fail;
    // The protocol's own failure (its largest deviation, say) is never passed.
    if (dev <= limit - expanded)
        return result.pass ? Decision::Pass : Decision::Conditional;
    if (dev > limit + expanded)
        return Decision::Fail;
    return Decision::Conditional;
}

const char* decisionText(Decision decision) {
    switch (decision) {
    case Decision::Pass: return verdictText(true);
    case Decision::Fail: return verdictText(false);
    case Decision::Conditional: return "условно";
    }
    return "?";
}

} // namespace tk6v::records
