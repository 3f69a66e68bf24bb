#include "addressing/realnumber.h"

#include <cmath>
#include <limits>

namespace {

// Six digits are what users are used to seeing.
const int usualDigits = 6;
const int floatDigits = 9;
const int doubleDigits = 17;

// Halfway between the largest float and 2^128: from here on, rounding to
// the nearest float gives infinity.
const double floatOverflow = 340282356779733661637539395458142568448.0;

template <typename Real>
bool readsBackAs(const QByteArray &text, Real value);

template <>
bool readsBackAs<float>(const QByteArray &text, float value)
{
    float back = 0;
    return nearestFloat(text.toDouble(), &back) && back == value;
}

template <>
bool readsBackAs<double>(const QByteArray &text, double value)
{
    return text.toDouble() == value;
}

template <typename Real>
QByteArray shortestText(Real value, int maxDigits)
{
    if (value == 0)
        return std::signbit(value) ? QByteArrayLiteral("-0") : QByteArrayLiteral("0");
    QByteArray text = QByteArray::number(double(value), 'g', usualDigits);
    // NaN never compares equal; six digits show it as well as any.
    for (int digits = usualDigits + 1; digits <= maxDigits && !std::isnan(value) && !readsBackAs(text, value);
         ++digits)
        text = QByteArray::number(double(value), 'g', digits);
    return text;
}

} // namespace

QByteArray floatText(float value)
{
    return shortestText(value, floatDigits);
}

QByteArray doubleText(double value)
{
    return shortestText(value, doubleDigits);
}

bool nearestFloat(double value, float *nearest)
{
    if (std::isnan(value) || std::isinf(value)) {
        *nearest = float(value);
        return true;
    }
    const double magnitude = std::fabs(value);
    if (magnitude >= floatOverflow)
        return false;
    const float largest = std::numeric_limits<float>::max();
    *nearest = magnitude > double(largest) ? std::copysign(largest, float(value > 0 ? 1 : -1)) : float(value);
    return *nearest != 0 || value == 0;
}
