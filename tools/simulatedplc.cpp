#include "tools/simulatedplc.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <termios.h>
#include <unistd.h>

namespace {

const char areaDesignators[] = "RHALTDX#$%I";
const int areaCount = int(sizeof(areaDesignators)) - 1;
const int wordsPerArea = 10000;
// The most words the first frame of a read answer carries.
const int firstFrameWords = 30;

const QByteArray frameEnd = "*\r";
// Initialize: a frame of its own, with no unit, that no PLC answers.
const QByteArray initializeFrame = "**\r";
// The longest frame a PLC takes, terminator included; longer ones get end
// code 18.
const int maxFrameChars = 131;
// Longest real command: a write of every word of an area. Anything longer
// without a terminator is noise and is dropped.
const int maxPendingBytes = 16 + 4 * wordsPerArea;
// How long a hang-up waits for the client to read the bytes already sent;
// closing the master flushes whatever is still queued on the slave.
const int hangUpDrainMs = 500;
// A speed no client asks for; see resetSpeed().
const speed_t unusedSpeed = B50;

// The memory area a header's second letter names, as a real PLC knows its
// commands: AR through RJ/WJ, timers and counters through RC/WC; RA, RT, RX
// and RI (and their writes) are no commands of a real PLC, which answers
// them "IC". 0 for those. Every other letter names its own area, and one
// that names none gets end code 15.
char areaOfHeader(char letter)
{
    switch (letter) {
    case 'J': return 'A';
    case 'C': return 'T';
    case 'A': case 'T': case 'X': case 'I': return 0;
    default: return letter;
    }
}

bool allDigits(const QByteArray &text)
{
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// A test text may hold any printable character; "*" CR ends the frame.
bool printable(const QByteArray &text)
{
    for (char c : text) {
        if (c < ' ' || c > '~')
            return false;
    }
    return true;
}

bool allUpperHex(const QByteArray &text)
{
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

QByteArray hexText(uint value, int digits)
{
    return QByteArray::number(value, 16).toUpper().rightJustified(digits, '0');
}

quint8 fcsOf(const QByteArray &text)
{
    quint8 fcs = 0;
    for (char c : text)
        fcs ^= quint8(c);
    return fcs;
}

long long monotonicNs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

timespec timespecOf(long long ns)
{
    return timespec{time_t(ns / 1000000000LL), long(ns % 1000000000LL)};
}

// Cuts the next whole frame off the front of the stream; false when none is
// complete yet. Bytes that cannot belong to a frame are dropped on the way.
bool nextFrame(QByteArray &pending, QByteArray *frame)
{
    for (;;) {
        const int end = pending.indexOf(frameEnd);
        if (end < 0) {
            const int start = pending.lastIndexOf('@');
            if (start < 0 || pending.size() - start > maxPendingBytes)
                pending.clear();
            else
                pending.remove(0, start);
            return false;
        }
        const int start = pending.lastIndexOf('@', end);
        const bool initialize = start < 0 && end > 0 && pending.at(end - 1) == '*';
        if (start >= 0 || initialize) {
            const int from = initialize ? end - 1 : start;
            *frame = pending.mid(from, end + frameEnd.size() - from);
            pending.remove(0, end + frameEnd.size());
            return true;
        }
        pending.remove(0, end + frameEnd.size());
    }
}

QString systemText(const char *call)
{
    return QString::fromLatin1(call) + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(errno));
}

} // namespace

SimulatedPlc::SimulatedPlc(int unit)
    : unit(unit), memory(areaCount * wordsPerArea, 0)
{
}

SimulatedPlc::~SimulatedPlc()
{
    stop();
}

bool SimulatedPlc::start()
{
    if (server.joinable())
        return true;
    if (!openLine()) {
        closeLine();
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        received.clear();
    }
    stopping = false;
    server = std::thread(&SimulatedPlc::serve, this);
    return true;
}

void SimulatedPlc::stop()
{
    if (!server.joinable())
        return;
    stopping = true;
    const quint64 one = 1;
    if (write(wakeFd, &one, sizeof one) < 0) {
        // An eventfd write fails only when the counter is full, and then it
        // is readable anyway.
    }
    server.join();
    closeLine();
}

bool SimulatedPlc::openLine()
{
    std::lock_guard<std::mutex> lock(mutex);
    error.clear();
    masterFd = posix_openpt(O_RDWR | O_NOCTTY);
    if (masterFd < 0) {
        error = systemText("posix_openpt");
        return false;
    }
    if (grantpt(masterFd) < 0 || unlockpt(masterFd) < 0) {
        error = systemText("grantpt/unlockpt");
        return false;
    }
    char name[128];
    if (ptsname_r(masterFd, name, sizeof name) != 0) {
        error = systemText("ptsname_r");
        return false;
    }
    path = QString::fromLocal8Bit(name);
    // Held open for the simulator's whole life: when the last slave
    // descriptor closes the master reads EIO, so a client closing its end
    // would otherwise hang the line up.
    slaveFd = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slaveFd < 0) {
        error = systemText("open");
        return false;
    }
    termios settings;
    if (tcgetattr(slaveFd, &settings) < 0) {
        error = systemText("tcgetattr");
        return false;
    }
    cfmakeraw(&settings);
    cfsetospeed(&settings, unusedSpeed);
    cfsetispeed(&settings, unusedSpeed);
    if (tcsetattr(slaveFd, TCSANOW, &settings) < 0) {
        error = systemText("tcsetattr");
        return false;
    }
    // Non-blocking so that a client that stops reading cannot wedge stop().
    if (fcntl(masterFd, F_SETFL, O_NONBLOCK) < 0 || fcntl(masterFd, F_SETFD, FD_CLOEXEC) < 0) {
        error = systemText("fcntl");
        return false;
    }
    wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0) {
        error = systemText("eventfd");
        return false;
    }
    // A client that sets the line up and leaves without a command would
    // otherwise leave its settings for the next one, whose identical set-up
    // the pty then refuses.
    closeWatchFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (closeWatchFd < 0 || inotify_add_watch(closeWatchFd, name, IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0) {
        error = systemText("inotify");
        return false;
    }
    return true;
}

void SimulatedPlc::closeLine()
{
    for (int *fd : {&masterFd, &slaveFd, &wakeFd, &closeWatchFd}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
}

QString SimulatedPlc::devicePath() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return path;
}

QString SimulatedPlc::errorText() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return error;
}

void SimulatedPlc::setBaud(int baud, int bitsPerChar)
{
    std::lock_guard<std::mutex> lock(mutex);
    pace = Pace{baud, bitsPerChar};
}

void SimulatedPlc::setPaceCommands(bool on)
{
    paceCommands = on;
}

void SimulatedPlc::setAnswerOnlyAtBaud(int baud)
{
    answerBaud = baud;
}

void SimulatedPlc::setEcho(bool on)
{
    echo = on;
}

void SimulatedPlc::setTestCommand(bool on)
{
    testCommand = on;
}

void SimulatedPlc::setBehaviour(const Behaviour &b)
{
    std::lock_guard<std::mutex> lock(mutex);
    standing = b;
}

void SimulatedPlc::setBehaviourFor(int commandIndex, const Behaviour &b)
{
    std::lock_guard<std::mutex> lock(mutex);
    once.insert(commandIndex, b);
}

void SimulatedPlc::setReading(bool on)
{
    reading = on;
    const quint64 one = 1;
    if (write(wakeFd, &one, sizeof one) < 0) {
        // Full counter: readable anyway, and the loop looks at the flag.
    }
}

int SimulatedPlc::cell(char designator, int wordNo) const
{
    const char *area = designator ? strchr(areaDesignators, designator) : nullptr;
    if (!area || wordNo < 0 || wordNo >= wordsPerArea)
        return -1;
    return int(area - areaDesignators) * wordsPerArea + wordNo;
}

quint16 SimulatedPlc::word(char designator, int wordNo) const
{
    std::lock_guard<std::mutex> lock(mutex);
    const int at = cell(designator, wordNo);
    return at < 0 ? 0 : memory.at(at);
}

void SimulatedPlc::setWord(char designator, int wordNo, quint16 value)
{
    std::lock_guard<std::mutex> lock(mutex);
    const int at = cell(designator, wordNo);
    if (at >= 0)
        memory[at] = value;
}

int SimulatedPlc::commandCount() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return received.size();
}

QList<QByteArray> SimulatedPlc::commands() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return received;
}

bool SimulatedPlc::waitForCommands(int n, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(mutex);
    return commandTaken.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                 [&] { return received.size() >= n; });
}

// One loop does it all, so that the line's echo, the PLC's answer and its
// taking of the next command each keep their own time line: nothing waits
// in a sleep that another would have to sit out.
void SimulatedPlc::serve()
{
    LineState line;
    for (;;) {
        bool blocked = false;
        if (!writeDue(&line, &blocked))
            return;
        if (line.hangUpAtNs >= 0 && line.answerOut.empty() && line.hangUpAtNs <= monotonicNs()) {
            hangUp();
            return;
        }
        if (takeDueFrame(&line))
            continue;
        if (!waitForLine(&line, blocked))
            return;
    }
}

// Cuts the next command off the stream once the PLC has finished its last
// answer, and executes it once its last character is in; true when it did.
bool SimulatedPlc::takeDueFrame(LineState *line)
{
    if (!line->answerOut.empty() || line->hangUpAtNs >= 0)
        return false;
    if (line->frameInHand.isEmpty()) {
        if (!nextFrame(line->pending, &line->frameInHand))
            return false;
        // The characters still pending arrive after this frame's last one.
        const long long periodNs = commandPeriodNs();
        line->frameDueNs = periodNs > 0 ? line->lineBusyNs - line->pending.size() * periodNs : 0;
    }
    const long long now = monotonicNs();
    if (line->frameDueNs > now)
        return false;
    const bool heard = hearsClientSpeed();
    resetSpeed();
    Behaviour how;
    const QByteArray answer = takeCommand(line->frameInHand, &how, heard);
    line->frameInHand.clear();
    schedule(answer, how, now, line);
    return true;
}

// Sleeps until there is something to do: bytes from the client, room on a
// full line, an output or a command falling due, a client leaving, stop().
// False when serving must end.
bool SimulatedPlc::waitForLine(LineState *line, bool blocked)
{
    long long wakeNs = -1;
    const auto wakeBy = [&wakeNs](long long ns) {
        if (wakeNs < 0 || ns < wakeNs)
            wakeNs = ns;
    };
    const bool plcFree = line->answerOut.empty() && line->hangUpAtNs < 0;
    if (plcFree && !line->frameInHand.isEmpty())
        wakeBy(line->frameDueNs);
    // Blocked, whatever is due waits for room instead.
    if (!blocked) {
        for (const std::deque<Timed> *queue : {&line->lineOut, &line->answerOut}) {
            if (!queue->empty())
                wakeBy(queue->front().dueNs);
        }
    }
    if (line->hangUpAtNs >= 0)
        wakeBy(line->hangUpAtNs);
    const short lineEvents = short((reading ? POLLIN : 0) | (blocked ? POLLOUT : 0));
    pollfd watched[3] = {{masterFd, lineEvents, 0}, {wakeFd, POLLIN, 0}, {closeWatchFd, POLLIN, 0}};
    const timespec left = timespecOf(std::max(0LL, wakeNs - monotonicNs()));
    if (ppoll(watched, 3, wakeNs < 0 ? nullptr : &left, nullptr) < 0)
        return errno == EINTR;
    if (watched[1].revents) {
        // Emptied before the flag is looked at: stop() sets the flag
        // first, so a wake-up taken here cannot hide it.
        quint64 count;
        if (read(wakeFd, &count, sizeof count) < 0) {
            // Already emptied by another wake-up.
        }
        if (stopping)
            return false;
    }
    if (watched[2].revents && clientsLeft(&line->clients)) {
        resetSpeed();
        clientSpeed = unusedSpeed;
    }
    if (reading && (watched[0].revents & POLLIN))
        return readLine(line);
    return true;
}

// Takes what the client sent. An echoing line hands each character back as
// it arrives: at once, or paced as the command is.
bool SimulatedPlc::readLine(LineState *line)
{
    char chunk[4096];
    const ssize_t n = read(masterFd, chunk, sizeof chunk);
    if (n <= 0)
        return n == 0 || errno == EAGAIN || errno == EINTR;
    line->pending.append(chunk, int(n));
    const long long periodNs = commandPeriodNs();
    const long long now = monotonicNs();
    const long long firstNs = std::max(line->lineBusyNs, now);
    if (periodNs > 0)
        line->lineBusyNs = firstNs + n * periodNs;
    if (!echo)
        return true;
    if (periodNs == 0) {
        enqueue(&line->lineOut, Timed{now, QByteArray(chunk, int(n))});
        return true;
    }
    for (ssize_t i = 0; i < n; ++i)
        enqueue(&line->lineOut, Timed{firstNs + (i + 1) * periodNs, QByteArray(1, chunk[i])});
    return true;
}

// In due order; among equals, in the order they were queued.
void SimulatedPlc::enqueue(std::deque<Timed> *queue, Timed item)
{
    auto at = queue->end();
    while (at != queue->begin() && std::prev(at)->dueNs > item.dueNs)
        --at;
    queue->insert(at, std::move(item));
}

// Writes whatever has fallen due, earliest first and the line's own bytes
// before the PLC's at the same moment. Sets *blocked when the client is not
// reading and the line is full; false once the line is gone.
bool SimulatedPlc::writeDue(LineState *line, bool *blocked)
{
    for (;;) {
        const long long now = monotonicNs();
        std::deque<Timed> *next = nullptr;
        for (std::deque<Timed> *queue : {&line->lineOut, &line->answerOut}) {
            if (!queue->empty() && queue->front().dueNs <= now
                && (!next || queue->front().dueNs < next->front().dueNs))
                next = queue;
        }
        if (!next)
            return true;
        if (stopping)
            return false;
        Timed &front = next->front();
        const ssize_t n = write(masterFd, front.bytes.constData(), size_t(front.bytes.size()));
        if (n == front.bytes.size())
            next->pop_front();
        else if (n > 0)
            front.bytes.remove(0, int(n));
        else if (n < 0 && errno == EAGAIN)
            return *blocked = true;
        else if (!(n < 0 && errno == EINTR))
            return false;
    }
}

// Counts the clients' opens and closes of the line; true when the last one
// has gone. The count that matters is the one after every event queued so
// far: a client that opened meanwhile has its set-up, not the last one's.
bool SimulatedPlc::clientsLeft(int *clients)
{
    alignas(inotify_event) char events[4096];
    bool closed = false;
    ssize_t n;
    while ((n = read(closeWatchFd, events, sizeof events)) > 0) {
        for (ssize_t at = 0; at < n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(events + at);
            if (event->mask & IN_OPEN)
                ++*clients;
            if (event->mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE)) {
                --*clients;
                closed = true;
            }
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    return closed && *clients <= 0;
}

// A pty forces 8 data bits and no parity, and on some kernels a tcsetattr
// that can change nothing else fails with EINVAL: a client setting up the
// same speed as the one before it would find the line unusable. So before
// each answer, while the client is still waiting for it, the speed goes back
// to one that nobody sets up; the pty's data flow ignores its speed.
void SimulatedPlc::resetSpeed()
{
    termios settings;
    if (tcgetattr(slaveFd, &settings) < 0 || cfgetospeed(&settings) == unusedSpeed)
        return;
    cfsetospeed(&settings, unusedSpeed);
    cfsetispeed(&settings, unusedSpeed);
    tcsetattr(slaveFd, TCSANOW, &settings);
}

// The speed the client set up, read before resetSpeed() takes it away. A
// line still at the unused speed has not been set up since the last answer:
// the same client is still there, at the speed it set up before.
bool SimulatedPlc::hearsClientSpeed()
{
    const int wanted = answerBaud;
    if (wanted == 0)
        return true;
    termios settings;
    if (tcgetattr(slaveFd, &settings) < 0)
        return false;
    if (cfgetospeed(&settings) != unusedSpeed)
        clientSpeed = cfgetospeed(&settings);
    const speed_t speed = clientSpeed;
    const struct {
        int baud;
        speed_t code;
    } speeds[] = {{1200, B1200},   {2400, B2400},   {4800, B4800},     {9600, B9600},
                  {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400}};
    for (const auto &row : speeds) {
        if (row.baud == wanted)
            return row.code == speed;
    }
    return false;
}

// Records the frame, picks its behaviour and executes it, all under the lock,
// so that a test returning from waitForCommands sees the command's effect.
// Returns the answer to send, empty for none: also when the frame came at
// a speed this PLC does not hear.
QByteArray SimulatedPlc::takeCommand(const QByteArray &frame, Behaviour *how, bool heard)
{
    std::lock_guard<std::mutex> lock(mutex);
    const int index = received.size();
    *how = once.contains(index) ? once.take(index) : standing;
    QByteArray answer = how->silent || !heard ? QByteArray() : answerTo(frame, *how);
    if (how->thenTrueAnswer && !answer.isEmpty())
        answer += answerTo(frame, Behaviour());
    received.append(frame);
    commandTaken.notify_all();
    return answer;
}

QByteArray SimulatedPlc::answerTo(const QByteArray &frame, const Behaviour &how)
{
    const auto seal = [&how](const QByteArray &text) {
        const QByteArray shaped = misshape(text, how);
        const quint8 fcs = fcsOf(shaped) ^ (how.corruptFcs ? 0x01 : 0x00);
        return shaped + hexText(fcs, 2) + frameEnd;
    };
    if (frame == initializeFrame)
        return QByteArray();
    const QByteArray body = frame.chopped(frameEnd.size());
    const QByteArray unitField = body.mid(1, 2);
    if (unitField.size() != 2 || !allDigits(unitField) || unitField.toInt() != unit)
        return QByteArray();
    const QByteArray head = body.left(3);
    if (body.size() < 7)
        return seal(head + "IC");
    const QByteArray header = body.mid(3, 2);
    // An abort is never answered, whatever else is wrong with it.
    if (header == "XZ")
        return QByteArray();
    if (!how.endCode.isEmpty())
        return seal(head + header + how.endCode);
    const QByteArray text = body.chopped(2);
    if (body.right(2) != hexText(fcsOf(text), 2))
        return seal(head + header + "13");
    const QByteArray parameters = text.mid(5);
    if (header == "TS")
        return seal(head + (testCommand ? header + testAnswer(parameters, frame.size()) : "IC"));
    const char area = areaOfHeader(header.at(1));
    if (area == 0)
        return seal(head + "IC");
    if (header.at(0) == 'R') {
        const QByteArray data = readWords(area, parameters);
        const QByteArray answer = seal(head + header + data);
        // The first frame of a longer answer ends in the delimiter alone, not
        // in "*" and the delimiter; the frames after it are not simulated.
        const bool continued = data.startsWith("00") && parameters.mid(4).toInt() > firstFrameWords;
        return continued ? answer.chopped(frameEnd.size()) + '\r' : answer;
    }
    if (header.at(0) == 'W')
        return seal(head + header + writeWords(area, parameters));
    return seal(head + "IC");
}

// An answer turned into one that does not fit its command, the way a
// confused line or another unit could deliver it; the FCS is made after.
QByteArray SimulatedPlc::misshape(QByteArray body, const Behaviour &how)
{
    // A test answer carries its text where others carry an end code and words.
    const int dataAt = 7;
    const bool words = body.size() >= dataAt && body.mid(3, 2) != "TS" && body.mid(5, 2) == "00";
    if (how.answerUnit >= 0)
        body.replace(1, 2, QByteArray::number(how.answerUnit).rightJustified(2, '0'));
    if (!how.answerHeader.isEmpty())
        body.replace(3, 2, how.answerHeader);
    if (!words)
        return body;
    if (how.extraWords > 0)
        body += QByteArray("1234").repeated(how.extraWords);
    else if (how.extraWords < 0)
        body.chop(qMin(4 * -how.extraWords, body.size() - dataAt));
    if (how.nonHexData) {
        for (int at = dataAt; at < body.size(); at += 4)
            body[at] = 'G';
    }
    return body;
}

// A test command's text as it came, or the end code that refuses it.
QByteArray SimulatedPlc::testAnswer(const QByteArray &text, int frameSize)
{
    if (frameSize > maxFrameChars)
        return "18";
    if (!printable(text))
        return "14";
    return text;
}

// End code and data of a read: beginning word and word count, four digits each.
QByteArray SimulatedPlc::readWords(char designator, const QByteArray &parameters) const
{
    if (parameters.size() != 8 || !allDigits(parameters))
        return "14";
    const int first = parameters.left(4).toInt();
    const int count = parameters.mid(4).toInt();
    if (count == 0)
        return "14";
    if (cell(designator, first) < 0 || first + count > wordsPerArea)
        return "15";
    QByteArray answer = "00";
    for (int i = 0; i < qMin(count, firstFrameWords); ++i)
        answer += hexText(memory.at(cell(designator, first + i)), 4);
    return answer;
}

// End code of a write: beginning word in four digits, then four hex digits
// per word, the word at the beginning address first.
QByteArray SimulatedPlc::writeWords(char designator, const QByteArray &parameters)
{
    const QByteArray data = parameters.mid(4);
    if (parameters.size() < 8 || data.size() % 4 != 0 || !allDigits(parameters.left(4))
        || !allUpperHex(data))
        return "14";
    const int first = parameters.left(4).toInt();
    const int count = data.size() / 4;
    if (cell(designator, first) < 0 || first + count > wordsPerArea)
        return "15";
    for (int i = 0; i < count; ++i)
        memory[cell(designator, first + i)] = quint16(data.mid(4 * i, 4).toUInt(nullptr, 16));
    return "00";
}

// Lays the answer out on the time line the way the behaviour says. Paced,
// each character falls due when it would have finished arriving over a real
// line; the due times are absolute, so a late turn of the loop does not add
// up.
void SimulatedPlc::schedule(const QByteArray &answer, const Behaviour &how, long long startNs, LineState *line)
{
    if (answer.isEmpty())
        return;
    Pace paceNow;
    {
        std::lock_guard<std::mutex> lock(mutex);
        paceNow = pace;
    }
    const long long periodNs = paceNow.baud > 0 ? 1000000000LL * paceNow.bitsPerChar / paceNow.baud : 0;
    const bool hangingUp = how.hangUpAfterBytes >= 0;
    const QByteArray whole = answer.repeated(qMax(1, how.repeats));
    const QByteArray bytes = how.garbageBefore + (hangingUp ? whole.left(how.hangUpAfterBytes) : whole);
    long long dueNs = startNs + how.delayMs * 1000000LL;
    const int pieces = qBound(1, how.pieces, qMax(1, bytes.size()));
    const int pieceSize = (bytes.size() + pieces - 1) / pieces;
    for (int at = 0; at < bytes.size(); at += pieceSize) {
        if (at > 0)
            dueNs += how.gapMs * 1000000LL;
        const QByteArray piece = bytes.mid(at, pieceSize);
        if (periodNs == 0) {
            line->answerOut.push_back(Timed{dueNs, piece});
            continue;
        }
        for (char c : piece) {
            dueNs += periodNs;
            line->answerOut.push_back(Timed{dueNs, QByteArray(1, c)});
        }
    }
    if (hangingUp)
        line->hangUpAtNs = dueNs;
}

// The time one character of a command takes to arrive; 0 when commands
// are taken as they come.
long long SimulatedPlc::commandPeriodNs() const
{
    if (!paceCommands)
        return 0;
    std::lock_guard<std::mutex> lock(mutex);
    return pace.baud > 0 ? 1000000000LL * pace.bitsPerChar / pace.baud : 0;
}

// Waits ms milliseconds; false when stop() cut the wait short.
bool SimulatedPlc::pause(int ms)
{
    return pauseUntil(monotonicNs() + ms * 1000000LL);
}

bool SimulatedPlc::pauseUntil(long long deadlineNs)
{
    pollfd wake = {wakeFd, POLLIN, 0};
    for (;;) {
        const long long leftNs = deadlineNs - monotonicNs();
        if (leftNs <= 0)
            return true;
        const timespec left = timespecOf(leftNs);
        const int r = ppoll(&wake, 1, &left, nullptr);
        if (r > 0 || (r < 0 && errno != EINTR))
            return false;
    }
}

// Closing the master hangs the slave up for good, and the hang-up flushes
// what the client has not read yet; so give a reading client the chance to
// take the bytes first. Polling the slave also pushes bytes still in flight
// into its queue, so "not readable" really means "all read".
void SimulatedPlc::hangUp()
{
    for (int waited = 0; waited < hangUpDrainMs; ++waited) {
        pollfd line = {slaveFd, POLLIN, 0};
        if (poll(&line, 1, 0) <= 0 || !(line.revents & POLLIN))
            break;
        if (!pause(1))
            break;
    }
    close(masterFd);
    masterFd = -1;
    close(slaveFd);
    slaveFd = -1;
}
