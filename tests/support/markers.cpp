#include "tests/support/markers.h"

bool isMarker(const QByteArray &frame)
{
    return frame.startsWith('@') && frame.mid(3, 2) == "TS";
}

// "@", unit, "MS", FCS, "*\r": the status read with no parameter.
bool isEchoProbe(const QByteArray &frame)
{
    return frame.size() == 9 && frame.startsWith('@') && frame.mid(3, 2) == "MS";
}

QList<QByteArray> withoutMarkers(const QList<QByteArray> &frames)
{
    QList<QByteArray> others;
    for (const QByteArray &frame : frames) {
        if (!isMarker(frame) && !isEchoProbe(frame))
            others.append(frame);
    }
    return others;
}

int markerCount(const QList<QByteArray> &frames)
{
    int markers = 0;
    for (const QByteArray &frame : frames)
        markers += isMarker(frame) ? 1 : 0;
    return markers;
}
