#pragma once
// The uncertainty of one channel's result in a measurement block, as a budget
// of standard uncertainties combined in quadrature, and the verdict the lab's
// decision rule gives it.

#include <optional>
#include <string>
#include <vector>

#include "records/lab.h"
#include "records/record.h"

namespace tk6v::records {

// A reference standard's specified accuracy: ± (ppm of the value + floor in
// volts), stated at coverage factor k.
struct StandardAccuracy {
    double ppm = 0;
    double floorV = 0;
    double coverage = 2;
};

struct Contribution {
    std::string name; // as the certificate names it
    double u = 0;     // standard uncertainty, V
};

struct Budget {
    std::vector<Contribution> parts;
    double combined = 0; // u_c, V
    double expanded = 0; // U = 2 u_c, V
};

inline constexpr double kCoverage = 2;

// The samples of channel the protocol keeps: those within 1.96 standard
// deviations (of all of them) of the mean, or all when none is.
std::vector<double> keptSamples(const MeasurementBlock& block, int channel);

// The step of one code of channel at the block's range and polarity: the gain
// of that point in image, volts per code of one conversion.
double codeStep(const CoefficientImage& image, const MeasurementBlock& block, int channel);

// The budget of channel: type A (the kept samples' standard deviation over
// the square root of their number), the standard's specified accuracy at the
// applied voltage over its coverage factor (absent without a standard), the
// resolution (one code step over the square root of 12) and the rounding of
// the deviation to the two significant digits the protocol judges (its last
// digit's step over the square root of 12).
Budget budgetOf(const MeasurementBlock& block, int channel, const std::optional<StandardAccuracy>& standard,
                double step);

enum class Decision { Pass, Fail, Conditional };

// The verdict of a channel under rule: the protocol's own (simple), or with the
// guard band w = U on the deviation dUs against the permissible error.
Decision decide(DecisionRule rule, const ChannelResult& result, double permErr, double expanded);

// "Норма", "Не норма", "условно".
const char* decisionText(Decision decision);

} // namespace tk6v::records
