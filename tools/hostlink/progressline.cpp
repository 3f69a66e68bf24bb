#include "tools/hostlink/progressline.h"

#include "tools/hostlink/console.h"

#include <chrono>

#include <unistd.h>

bool ProgressLine::wanted()
{
    return isatty(STDERR_FILENO) == 1;
}

ProgressLine::ProgressLine(bool shown) : shown(shown)
{
}

ProgressLine::~ProgressLine()
{
    stop();
}

void ProgressLine::show(const QString &text)
{
    if (!shown)
        return;
    std::lock_guard<std::mutex> guard(lock);
    if (stopping)
        return;
    doing = text;
    if (!clock.isValid()) {
        clock.start();
        ticker = std::thread(&ProgressLine::tick, this);
    }
    draw();
}

void ProgressLine::stop()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        if (stopping || !clock.isValid())
            return;
        stopping = true;
    }
    wake.notify_all();
    ticker.join();
    Console::status(QString());
}

// Drawn just after each whole second since the start, so that each draw
// shows the next count of seconds.
void ProgressLine::tick()
{
    std::unique_lock<std::mutex> guard(lock);
    while (!stopping) {
        const qint64 nextMs = (clock.elapsed() / 1000 + 1) * 1000;
        wake.wait_for(guard, std::chrono::milliseconds(nextMs - clock.elapsed()));
        if (!stopping)
            draw();
    }
}

void ProgressLine::draw()
{
    Console::status(QStringLiteral("hostlink: %1; %2 s").arg(doing).arg(clock.elapsed() / 1000));
}
