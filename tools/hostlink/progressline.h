#ifndef PROGRESSLINE_H
#define PROGRESSLINE_H

#include <QElapsedTimer>
#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>

// A status line for a wait that someone watches: what is being done, and
// the whole seconds since it began, drawn over once a second from a thread
// of its own, so that it moves while a plugin call blocks the program. It
// shows only what the program knows (what it asks, what it has got); how
// far a call has come, the plugin does not say. A line that is not shown
// does nothing.
class ProgressLine
{
public:
    // Whether standard error is a terminal: progress is for a person, and
    // a file or a pipe gets none.
    static bool wanted();

    explicit ProgressLine(bool shown);
    ~ProgressLine();
    ProgressLine(const ProgressLine &) = delete;
    ProgressLine &operator=(const ProgressLine &) = delete;

    // What is being done now, drawn at once; the first starts the clock.
    void show(const QString &doing);
    // Clears the line for good.
    void stop();

private:
    void tick();
    // Under the lock.
    void draw();

    const bool shown;
    std::mutex lock;
    std::condition_variable wake;
    bool stopping = false;
    QString doing;
    QElapsedTimer clock;
    std::thread ticker;
};

#endif // PROGRESSLINE_H
