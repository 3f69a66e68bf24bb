#include "tests/support/markers.h"

bool isMarker(const QByteArray &frame)
{
    return frame.startsWith('@') && frame.mid(3, 2) == "TS";
}

QList<QByteArray> withoutMarkers(const QList<QByteArray> &frames)
{
    QList<QByteArray> others;
    for (const QByteArray &frame : frames) {
        if (!isMarker(frame))
            others.append(frame);
    }
    return others;
}

int markerCount(const QList<QByteArray> &frames)
{
    return frames.size() - withoutMarkers(frames).size();
}
