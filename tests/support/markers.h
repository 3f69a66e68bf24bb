#ifndef TESTS_SUPPORT_MARKERS_H
#define TESTS_SUPPORT_MARKERS_H

#include <QByteArray>
#include <QList>

// The driver's sync markers are TS commands with a random text, sent before
// the first command to a unit and after trouble. Tests of what items send
// look at the other commands.
bool isMarker(const QByteArray &frame);
QList<QByteArray> withoutMarkers(const QList<QByteArray> &frames);
int markerCount(const QList<QByteArray> &frames);

#endif // TESTS_SUPPORT_MARKERS_H
