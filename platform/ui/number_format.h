#pragma once
// How numeric controls and numeric table cells show their values, and how an
// operator's typed text becomes a number.

#include <QString>

#include <optional>

namespace tk6v::ui {

// format is one of the VAL_*_FORMAT values, precision the decimals shown.
// Scientific: 1.2500E+1, zero 0.0000E+0; engineering: the exponent a multiple
// of 3 and the mantissa 1 to 999, a precision of 0 keeping the point: 200.E-6.
QString formatNumber(double value, int format, int precision);

// Accepts what the formats above produce and plain C notation, with a point
// or a comma as the decimal sign; surrounding blanks are ignored. Nothing for
// an empty, malformed or non-finite text.
std::optional<double> parseNumber(const QString& text);

} // namespace tk6v::ui
