/*
 * Turns numbers into text in fixed, whole-number or exponent form, and typed text back into
 * numbers. Both exponent forms go through exponential, which differs only in the step between
 * allowed exponents: 1 or 3.
 */
#include "platform/ui/number_format.h"

#include "platform/ui/ui.h"

#include <QLocale>

#include <cmath>
#include <cstdlib>

namespace tk6v::ui {
namespace {

QString mantissa(double m, int precision) {
    QString s = QString::number(m, 'f', precision);
    if (precision == 0)
        s += QLatin1Char('.');
    return s;
}

QString withExponent(const QString& m, int exponent) {
    return m + QLatin1Char('E') + (exponent < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
           QString::number(std::abs(exponent));
}

// m × 10^exponent with 1 <= |m| < 10^step after rounding to precision, the
// exponent a multiple of step.
QString exponential(double value, int precision, int step) {
    // The logarithm of zero is not finite, so zero is written directly.
    if (value == 0)
        return withExponent(mantissa(0, precision), 0);
    int exponent = static_cast<int>(std::floor(std::log10(std::fabs(value))));
    // Rounds the exponent down to a multiple of step, for negative ones too: 0.0002 has exponent
    // -4, which becomes -6 with step 3, giving a mantissa of 200.
    exponent -= ((exponent % step) + step) % step;
    for (;;) {
        const double m = value / std::pow(10.0, exponent);
        const QString text = mantissa(m, precision);
        if (std::fabs(text.toDouble()) < std::pow(10.0, step))
            return withExponent(text, exponent);
        // Rounding can lift the mantissa to the limit: 999.96 with precision 1 and step 3 gives
        // "1000.0", so the next pass makes it 1.0E+3.
        exponent += step;
    }
}

} // namespace

QString formatNumber(double value, int format, int precision) {
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Inf") : QStringLiteral("-Inf");
    switch (format) {
    case VAL_SCIENTIFIC_FORMAT: return exponential(value, precision, 1);
    case VAL_ENGINEERING_FORMAT: return exponential(value, precision, 3);
    // Halves round away from zero; precision has no effect here.
    case VAL_DECIMAL_FORMAT: return QString::number(static_cast<long long>(std::llround(value)));
    default: return QString::number(value, 'f', precision);
    }
}

std::optional<double> parseNumber(const QString& text) {
    QString s = text.trimmed();
    // A comma is a decimal sign, not a group separator: "1,000" reads as 1.
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = QLocale::c().toDouble(s, &ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

} // namespace tk6v::ui
