// The statistical check of one channel of a measured block: outliers beyond
// 1.96 sigma are left out, then the systematic and the largest deviation from
// the nominal voltage are judged against the permissible error.

#include "app/chklog/chklog.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/ui/utility.h"

namespace {

constexpr double kOutlierSigmas = 1.96;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Kept {
    double sum = 0;
    int count = 0;
    double maximum = -1e10;
    double minimum = 1e10;

    void add(double x) {
        sum += x;
        ++count;
        if (x > maximum)
            maximum = x;
        if (x < minimum)
            minimum = x;
    }
};

// The samples within the outlier band around the mean. When none is (every
// sample equal, so sigma is 0 and no distance is below the band), all of them.
Kept keptSamples(const std::vector<double>& values) {
    double m0 = 0, sigma = 0;
    StdDev(values.data(), static_cast<int>(values.size()), &m0, &sigma);
    Kept kept;
    for (const double x : values)
        if (std::fabs(x - m0) < kOutlierSigmas * sigma)
            kept.add(x);
    if (kept.count == 0)
        for (const double x : values)
            kept.add(x);
    return kept;
}

// The exponent of a number written in scientific notation, if it has one
// (NaN and infinities are written without).
bool exponentOf(const char* written, int* exponent) {
    const char* e = std::strchr(written, 'e');
    if (e == nullptr)
        return false;
    *exponent = std::atoi(e + 1);
    return true;
}

// NaN results are stored as the plain quiet NaN, so they print as "nan".
double plainNaN(double x) {
    return std::isnan(x) ? kNaN : x;
}

} // namespace

int ChkDeviation(const double* samples, int n, int stride, int channel, double nominal, double permErr, double* mean,
                 double* maxDev, double* limitPct, double* sysPct, double* maxPct, int* digits) {
    *digits = 2;
    if (samples == nullptr || n < 1 || stride < 1 || channel < 0 || channel >= stride) {
        *mean = *maxDev = *limitPct = *sysPct = *maxPct = kNaN;
        return 1;
    }
    std::vector<double> values(static_cast<std::size_t>(n));
    bool anyNaN = false;
    for (int i = 0; i < n; ++i) {
        values[static_cast<std::size_t>(i)] = samples[static_cast<std::size_t>(i) * stride + channel];
        anyNaN = anyNaN || std::isnan(values[static_cast<std::size_t>(i)]);
    }
    const Kept kept = keptSamples(values);
    *mean = kept.sum / kept.count;

    // The deviation is kept as printed with two significant digits.
    char written[64];
    std::snprintf(written, sizeof written, "%-#.1e", *mean - nominal);
    double dev = std::strtod(written, nullptr);
    int expDev = 0, expNom = 0;
    if (exponentOf(written, &expDev)) {
        char nominalText[64];
        std::snprintf(nominalText, sizeof nominalText, "%-#.2e", nominal);
        if (exponentOf(nominalText, &expNom)) {
            *digits = expNom - expDev;
            // Ux then agrees with the printed dUs.
            if (*digits > 1 && dev < 0.1 * *mean)
                *mean = nominal + dev;
        }
    }

    const double largest = std::fabs(kept.minimum - nominal) > std::fabs(kept.maximum - nominal)
                               ? std::fabs(kept.minimum - nominal)
                               : kept.maximum - nominal;
    *maxDev = anyNaN ? kNaN : largest;
    *mean = plainNaN(*mean);
    dev = plainNaN(dev);

    if (nominal == 0) {
        // Per cent of 0 V is undefined: the absolute deviation is judged.
        *limitPct = *sysPct = *maxPct = kNaN;
        return std::fabs(*maxDev) <= std::fabs(permErr) ? 0 : 1;
    }
    *limitPct = plainNaN(std::fabs(permErr * 100 / nominal));
    *sysPct = plainNaN(dev * 100 / std::fabs(nominal));
    *maxPct = plainNaN(*maxDev * 100 / std::fabs(nominal));
    // Written so that a NaN anywhere fails the channel.
    return std::fabs(*maxPct) <= *limitPct ? 0 : 1;
}
