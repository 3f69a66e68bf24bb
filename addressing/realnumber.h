#ifndef REALNUMBER_H
#define REALNUMBER_H

#include <QByteArray>

// Floating-point values as users see and type them. Shown in the "g" style
// with six significant digits, or with the fewest more (up to 9 for a float,
// 17 for a double) that read back as exactly the same value, so that a value
// read and written back is the value the PLC holds; -0 keeps its sign.
QByteArray floatText(float value);
QByteArray doubleText(double value);

// The float nearest to a double, as a decimal text read into a float rounds:
// values just above the largest float round down to it. False when the
// value would round to infinity, or when a value that is not zero would
// round to zero.
bool nearestFloat(double value, float *nearest);

#endif // REALNUMBER_H
