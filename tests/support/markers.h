#ifndef TESTS_SUPPORT_MARKERS_H
#define TESTS_SUPPORT_MARKERS_H

#include <QByteArray>
#include <QList>

// The driver's sync markers are TS commands with a random text, sent before
// the first command to a unit and after trouble; before the first marker on
// a line, a status read (MS) learns whether the line echoes. Tests of what
// items send look at the other commands: withoutMarkers drops the markers
// and every status read without parameters, which only the state items
// _MODE and _MESSAGE send besides (their tests look at a call on a line
// already in step instead).
bool isMarker(const QByteArray &frame);
bool isEchoProbe(const QByteArray &frame);
QList<QByteArray> withoutMarkers(const QList<QByteArray> &frames);
int markerCount(const QList<QByteArray> &frames);

#endif // TESTS_SUPPORT_MARKERS_H
