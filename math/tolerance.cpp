// Tolerance checks of metrological verification: an absolute error limit, and a
// limit in per cent whose verdict and texts are both rounded to the limit's
// second significant digit.

#include "math/vortk6v_math.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A deviation whose decimal digits equal the limit's passes even when its binary
// value lies a hair above it.
constexpr double kAbsSlack = 1.000000001;

// Texts are at most ten characters and the terminator.
constexpr std::size_t kTextSize = 11;

// The error text of an error that does not fit the integer scale.
constexpr int64_t kOverflowDigits = 9'999'999;
constexpr int kOverflowDecade = 1;

// Largest two-digit mantissa kept in the error text before it moves a decade up.
constexpr int64_t kTwoDigits = 100;

// Seven significant digits, the resolution of the reading being judged.
double toSevenDigits(double x) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6e", x);
    return std::strtod(text, nullptr);
}

// The limit rounded to two significant digits: t units of 10^(exp - 1), t in 10..100.
struct RoundedLimit {
    int64_t t;
    int exp;
};

RoundedLimit roundLimit(double limitPct) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2e", limitPct);
    // The first three digits of the mantissa, whatever the decimal separator.
    int64_t m3 = 0;
    int digits = 0;
    for (const char* p = text; *p != '\0' && *p != 'e' && digits < 3; ++p) {
        if (*p >= '0' && *p <= '9') {
            m3 = m3 * 10 + (*p - '0');
            ++digits;
        }
    }
    // A positive finite limit always prints with an exponent.
    const char* e = std::strrchr(text, 'e');
    RoundedLimit limit{(m3 + 5) / 10, static_cast<int>(std::strtol(e + 1, nullptr, 10))};
    // 9.95 and above rounds into the next decade; the texts of exp 0 and 1 already
    // read correctly as 10.0 and 100.
    if (limit.t == 100 && limit.exp < 0) {
        limit.t = 10;
        ++limit.exp;
    }
    return limit;
}

// Every text goes through here: formatted in full, then cut to ten characters.
__attribute__((format(printf, 2, 3))) void writeText(char* text, const char* format, ...) {
    char full[64];
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(full, sizeof full, format, args);
    va_end(args);
    const std::size_t length = strnlen(full, kTextSize - 1);
    std::memcpy(text, full, length);
    text[length] = '\0';
}

// "%3.1e" with a decimal point whatever the caller's numeric locale: these are
// the checks' own texts. The exponential form is never narrower than three
// characters, so the width adds nothing.
void writeExponential(char* text, double x) {
    if (text == nullptr)
        return;
    char full[32];
    const auto written = std::to_chars(full, full + sizeof full, x, std::chars_format::scientific, 1);
    writeText(text, "%.*s", static_cast<int>(written.ptr - full), full);
}

void writeLimitText(char* text, const RoundedLimit& limit, double limitPct) {
    if (text == nullptr)
        return;
    const int64_t q = limit.t / 10;
    const int64_t r = limit.t % 10;
    const auto t = static_cast<int>(limit.t);
    const auto qi = static_cast<int>(q);
    const auto ri = static_cast<int>(r);
    switch (limit.exp) {
    case 1: writeText(text, "%6d", t); break;
    case 0: writeText(text, "%4d.%d", qi, ri); break;
    case -1: writeText(text, "  0.%d%d", qi, ri); break;
    case -2: writeText(text, " 0.0%d%d", qi, ri); break;
    case -3: writeText(text, "0.00%d%d", qi, ri); break;
    case -4: writeText(text, "0.000%d%d", qi, ri); break;
    default: writeExponential(text, limitPct); break;
    }
}

// n: the error's two significant digits in units of 10^e1.
void writeErrorText(char* text, int64_t n, int e1, bool negative, double p) {
    if (text == nullptr)
        return;
    const auto ni = static_cast<int>(n);
    const auto q = static_cast<int>(n / 10);
    const auto r = static_cast<int>(n % 10);
    if (e1 > 0) {
        writeText(text, "%s", negative ? "> -100.0" : ">100.0");
        return;
    }
    if (e1 < -5) {
        writeExponential(text, negative ? -p : p);
        return;
    }
    if (!negative) {
        switch (e1) {
        case 0: writeText(text, " %6d", ni); break;
        case -1: writeText(text, " %4d.%d", q, r); break;
        case -2: writeText(text, "   0.%d%d", q, r); break;
        case -3: writeText(text, "  0.0%d%d", q, r); break;
        case -4: writeText(text, " 0.00%d%d", q, r); break;
        default: writeText(text, " 0.000%d%d", q, r); break;
        }
        return;
    }
    switch (e1) {
    case 0: writeText(text, "%6d", -ni); break;
    case -1:
        // -0.3 must keep its sign, which -q of 0 would drop.
        if (q == 0)
            writeText(text, "  -0.%d", r);
        else
            writeText(text, "%4d.%d", -q, r);
        break;
    case -2: writeText(text, "  -0.%d%d", q, r); break;
    case -3: writeText(text, " -0.0%d%d", q, r); break;
    case -4: writeText(text, "-0.00%d%d", q, r); break;
    default: writeText(text, "-0.000%d%d", q, r); break;
    }
}

} // namespace

extern "C" int32_t vortk6vMath_povCheckValueAbs(double value, double reference, double limit, double* deviation) {
    const double d = std::fabs(toSevenDigits(value) - toSevenDigits(reference));
    if (deviation != nullptr)
        *deviation = d;
    // Written so that a NaN deviation or limit is out of limit, never within.
    return d <= limit * kAbsSlack ? 0 : 1;
}

extern "C" int32_t vortk6vMath_povCheckValueProc(double normValue, double reference, double value, double limitPct,
                                                 char* limitText, char* errorText) {
    const double pct = (value - reference) * 100.0 / normValue;
    const bool negative = pct < 0;
    const double p = std::fabs(pct);

    // Without a positive finite limit there are no digits to round to: nothing
    // passes, and both numbers are shown as they are.
    if (!(limitPct > 0.0 && std::isfinite(limitPct))) {
        writeExponential(limitText, limitPct);
        writeExponential(errorText, negative ? -p : p);
        return 1;
    }

    const RoundedLimit limit = roundLimit(limitPct);
    writeLimitText(limitText, limit, limitPct);

    const double scaled = p * std::pow(10.0, 1 - limit.exp) + 0.5;
    // Also false for an infinite or undefined error (normValue 0).
    if (!(scaled < 2147483648.0)) {
        writeErrorText(errorText, kOverflowDigits, kOverflowDecade, negative, p);
        return 1;
    }
    auto n = static_cast<int64_t>(scaled);
    // A non-zero error never prints as zero.
    if (n == 0 && value != reference)
        n = 1;
    const int32_t result = n > limit.t ? 1 : 0;
    int e1 = limit.exp - 1;
    while (n >= kTwoDigits) {
        n = (n + 5) / 10;
        ++e1;
    }
    writeErrorText(errorText, n, e1, negative, p);
    return result;
}
