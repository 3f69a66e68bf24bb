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

// A status read that learnt the echo is followed by its marker; one of a
// program's own (hostlink info) is not.
QList<QByteArray> withoutMarkers(const QList<QByteArray> &frames)
{
    QList<QByteArray> others;
    for (int i = 0; i < frames.size(); ++i) {
        const bool probe = isEchoProbe(frames.at(i)) && i + 1 < frames.size() && isMarker(frames.at(i + 1));
        if (!isMarker(frames.at(i)) && !probe)
            others.append(frames.at(i));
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
