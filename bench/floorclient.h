#ifndef FLOORCLIENT_H
#define FLOORCLIENT_H

#include <QByteArray>
#include <QString>
#include <QVector>

// The least a Host Link master can do on a line: write a frame that is ready
// and read until the answer's "*\r". Nothing is built, checked or logged, so
// what it costs is what the line and the PLC on it cost.
class FloorClient
{
public:
    explicit FloorClient(const QString &path);
    ~FloorClient();
    FloorClient(const FloorClient &) = delete;
    FloorClient &operator=(const FloorClient &) = delete;

    // Opens the line raw, as the plugin asks for it (9600 E 7 2).
    bool open();
    void close();
    // Every frame in turn, each answer awaited; all answers are appended to
    // *answers. False when an answer does not come within a second.
    bool exchange(const QVector<QByteArray> &frames, QByteArray *answers);

private:
    QByteArray path;
    int fd = -1;
};

#endif // FLOORCLIENT_H
