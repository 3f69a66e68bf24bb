#ifndef TRACETAP_H
#define TRACETAP_H

#include "serial/transporttap.h"

#include <QByteArray>
#include <QString>

#include <mutex>

// What --trace prints: the frames each line sent and took, at the line
// itself, whether the plugin opened it or the program did (info), and
// whatever kind of port it is. Each goes to standard error as one line with
// the time and the side that sent it; a line that names the port, as it
// was given, comes first, and again before the frames of another port:
//   10:15:00.120 port socket://10.0.0.5:4001
//   10:15:00.125 hostlink -> PLC  @00RD0100000150*\r
//   10:15:00.141 PLC -> hostlink  @00RD00FFD63A*\r
//   10:15:00.190 PLC -> dropped   \x00
// "PLC -> dropped" is what the line let go unread while it waited for
// silence (noise, late answers, the rest of a broken frame), one line to
// each carriage return; "hostlink -x PLC" a frame whose send failed, so
// that not all of it may have gone out. The time is when the line was done
// with the frame: sent, or taken whole.
class TraceTap : public TransportTap
{
public:
    TraceTap();

    void sent(const QString &port, const QByteArray &frame, bool whole) override;
    void taken(const QString &port, const QByteArray &bytes) override;
    void dropped(const QString &port, const QByteArray &bytes) override;

    // "\r" and other control bytes escaped, so that a frame is one line.
    static QString printable(const QByteArray &bytes);

private:
    void print(const QString &port, const char *label, const QByteArray &bytes);

    std::mutex printing; // one line at a time, whoever's line it is
    QString shownPort;
};

#endif // TRACETAP_H
