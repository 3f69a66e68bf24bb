#include "tools/simulatedplc.h"

#include "tools/ptyline.h"
#include "tools/tcplistenline.h"

#include <algorithm>
#include <chrono>
#include <iterator>

SimulatedPlc::SimulatedPlc(int unit)
    : line(std::make_unique<PtyLine>()),
      commandSet(unit, &memory)
{
}

SimulatedPlc::~SimulatedPlc()
{
    stop();
}

void SimulatedPlc::listenOn(int port)
{
    if (server.joinable())
        return;
    std::lock_guard<std::mutex> lock(mutex);
    line = std::make_unique<TcpListenLine>(port);
}

bool SimulatedPlc::start()
{
    if (server.joinable())
        return true;
    std::lock_guard<std::mutex> lock(mutex);
    if (!line->open()) {
        line->close();
        return false;
    }
    received.clear();
    faults.restart();
    stopping = false;
    server = std::thread(&SimulatedPlc::serve, this);
    return true;
}

void SimulatedPlc::stop()
{
    if (!server.joinable())
        return;
    stopping = true;
    line->wake();
    server.join();
    line->close();
}

QString SimulatedPlc::devicePath() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return line->path();
}

QString SimulatedPlc::errorText() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return line->errorText();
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
    std::lock_guard<std::mutex> lock(mutex);
    commandSet.setTestCommand(on);
}

void SimulatedPlc::setModel(const QByteArray &code)
{
    std::lock_guard<std::mutex> lock(mutex);
    commandSet.setModel(code);
}

void SimulatedPlc::setMode(Mode mode)
{
    std::lock_guard<std::mutex> lock(mutex);
    commandSet.setMode(mode);
}

SimulatedPlc::Mode SimulatedPlc::mode() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return commandSet.currentMode();
}

void SimulatedPlc::setModeChangeRefusal(const QByteArray &endCode)
{
    std::lock_guard<std::mutex> lock(mutex);
    commandSet.setModeChangeRefusal(endCode);
}

void SimulatedPlc::setMessage(const QByteArray &text)
{
    std::lock_guard<std::mutex> lock(mutex);
    commandSet.setMessage(text);
}

void SimulatedPlc::setErrorWords(quint16 first, quint16 second)
{
    std::lock_guard<std::mutex> lock(mutex);
    commandSet.setErrorWords(first, second);
}

void SimulatedPlc::addUnit(int unit)
{
    std::lock_guard<std::mutex> lock(mutex);
    commandSet.addUnit(unit);
}

void SimulatedPlc::setUnitSilent(int unit, bool silent)
{
    std::lock_guard<std::mutex> lock(mutex);
    faults.setUnitSilent(unit, silent);
}

void SimulatedPlc::setDropEvery(int n)
{
    std::lock_guard<std::mutex> lock(mutex);
    faults.setDropEvery(n);
}

void SimulatedPlc::setCorruptFcsEvery(int n)
{
    std::lock_guard<std::mutex> lock(mutex);
    faults.setCorruptEvery(n);
}

void SimulatedPlc::setRepeatAnswersAfter(int ms)
{
    std::lock_guard<std::mutex> lock(mutex);
    faults.setRepeatAfterMs(ms);
}

void SimulatedPlc::setBehaviour(const Behaviour &b)
{
    std::lock_guard<std::mutex> lock(mutex);
    faults.setStanding(b);
}

void SimulatedPlc::setBehaviourFor(int commandIndex, const Behaviour &b)
{
    std::lock_guard<std::mutex> lock(mutex);
    faults.setFor(commandIndex, b);
}

void SimulatedPlc::setReading(bool on)
{
    reading = on;
    line->wake();
}

quint16 SimulatedPlc::word(char designator, int wordNo, int bank) const
{
    std::lock_guard<std::mutex> lock(mutex);
    return memory.word(designator, wordNo, bank);
}

void SimulatedPlc::setWord(char designator, int wordNo, quint16 value, int bank)
{
    std::lock_guard<std::mutex> lock(mutex);
    memory.setWord(designator, wordNo, value, bank);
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
    LineState state;
    for (;;) {
        bool blocked = false;
        if (!writeDue(&state, &blocked))
            return;
        if (state.hangUpAtNs >= 0 && state.answerOut.empty() && state.hangUpAtNs <= PlcLineEnd::nowNs()) {
            line->hangUp();
            return;
        }
        if (takeDueFrame(&state))
            continue;
        if (!waitForLine(&state, blocked))
            return;
    }
}

// Cuts the next command off the stream once the PLC has finished its last
// answer, and executes it once its last character is in; true when it did.
// While a longer answer waits for the host, what comes is taken in place of
// the delimiter.
bool SimulatedPlc::takeDueFrame(LineState *state)
{
    if (!state->answerOut.empty() || state->hangUpAtNs >= 0)
        return false;
    const bool delimiter = !state->laterFrames.isEmpty();
    if (state->frameInHand.isEmpty()) {
        const bool cut = delimiter ? PlcCommandSet::nextDelimiter(state->pending, &state->frameInHand)
                                   : PlcCommandSet::nextFrame(state->pending, &state->frameInHand);
        if (!cut)
            return false;
        // The characters still pending arrive after this frame's last one.
        const long long periodNs = commandPeriodNs();
        state->frameDueNs = periodNs > 0 ? state->lineBusyNs - state->pending.size() * periodNs : 0;
    }
    const long long now = PlcLineEnd::nowNs();
    if (state->frameDueNs > now)
        return false;
    const bool heard = line->heardAt(answerBaud);
    const Reply reply = delimiter ? takeDelimiter(state->frameInHand, heard, &state->laterFrames)
                                  : takeCommand(state->frameInHand, heard, &state->laterFrames);
    state->frameInHand.clear();
    schedule(reply, now, state);
    return true;
}

// Sleeps until there is something to do: bytes from the client, room on a
// full line, an output or a command falling due, a client leaving, stop().
// False when serving must end.
bool SimulatedPlc::waitForLine(LineState *state, bool blocked)
{
    long long wakeNs = -1;
    const auto wakeBy = [&wakeNs](long long ns) {
        if (wakeNs < 0 || ns < wakeNs)
            wakeNs = ns;
    };
    const bool plcFree = state->answerOut.empty() && state->hangUpAtNs < 0;
    if (plcFree && !state->frameInHand.isEmpty())
        wakeBy(state->frameDueNs);
    // Blocked, whatever is due waits for room instead.
    if (!blocked) {
        for (const std::deque<TimedBytes> *queue : {&state->lineOut, &state->answerOut}) {
            if (!queue->empty())
                wakeBy(queue->front().dueNs);
        }
    }
    if (state->hangUpAtNs >= 0)
        wakeBy(state->hangUpAtNs);
    const PlcLineEnd::Ready ready = line->wait(reading, blocked, wakeNs);
    // stop() sets the flag before it wakes the line, so a wake-up taken
    // here cannot hide it.
    if (ready.failed || (ready.woken && stopping))
        return false;
    // A longer answer whose client left is not waited on for the next one.
    if (ready.clientsGone)
        state->laterFrames.clear();
    return !ready.input || readLine(state);
}

// Takes what the client sent. An echoing line hands each character back as
// it arrives: at once, or paced as the command is.
bool SimulatedPlc::readLine(LineState *state)
{
    const int before = state->pending.size();
    if (!line->take(&state->pending))
        return false;
    const int n = state->pending.size() - before;
    const long long periodNs = commandPeriodNs();
    const long long now = PlcLineEnd::nowNs();
    const long long firstNs = std::max(state->lineBusyNs, now);
    if (periodNs > 0 && n > 0)
        state->lineBusyNs = firstNs + n * periodNs;
    if (!echo || n == 0)
        return true;
    if (periodNs == 0) {
        enqueue(&state->lineOut, TimedBytes{now, state->pending.right(n)});
        return true;
    }
    for (int i = 0; i < n; ++i)
        enqueue(&state->lineOut, TimedBytes{firstNs + (i + 1) * periodNs, state->pending.mid(before + i, 1)});
    return true;
}

// In due order; among equals, in the order they were queued.
void SimulatedPlc::enqueue(std::deque<TimedBytes> *queue, TimedBytes item)
{
    auto at = queue->end();
    while (at != queue->begin() && std::prev(at)->dueNs > item.dueNs)
        --at;
    queue->insert(at, std::move(item));
}

// Writes whatever has fallen due, earliest first and the line's own bytes
// before the PLC's at the same moment. Sets *blocked when the client is not
// reading and the line is full; false once the line is gone.
bool SimulatedPlc::writeDue(LineState *state, bool *blocked)
{
    for (;;) {
        const long long now = PlcLineEnd::nowNs();
        std::deque<TimedBytes> *next = nullptr;
        for (std::deque<TimedBytes> *queue : {&state->lineOut, &state->answerOut}) {
            if (!queue->empty() && queue->front().dueNs <= now
                && (!next || queue->front().dueNs < next->front().dueNs))
                next = queue;
        }
        if (!next)
            return true;
        if (stopping)
            return false;
        TimedBytes &front = next->front();
        const int n = line->put(front.bytes);
        if (n < 0)
            return false;
        if (n == 0)
            return *blocked = true;
        if (n == front.bytes.size())
            next->pop_front();
        else
            front.bytes.remove(0, n);
    }
}

// Records the frame, picks its behaviour and executes it, all under the lock,
// so that a test returning from waitForCommands sees the command's effect.
// The reply's bytes are empty for no answer: also when the frame came at a
// speed this PLC does not hear. *later gets the frames of a longer answer
// still to come.
SimulatedPlc::Reply SimulatedPlc::takeCommand(const QByteArray &frame, bool heard, QList<QByteArray> *later)
{
    std::lock_guard<std::mutex> lock(mutex);
    Reply reply = recordTaken(frame);
    const Behaviour &how = reply.how;
    if (how.silent || !heard || faults.isSilent(PlcCommandSet::unitOf(frame)))
        return reply;
    // "IC" in place of the answer: refused like an end code, so that nothing
    // is done, and shaped into the unknown header's answer when sealed.
    const QByteArray refusal = how.unknownHeader ? QByteArrayLiteral("00") : how.endCode;
    QByteArray text = commandSet.answerTo(frame, refusal, later);
    if (text.isEmpty())
        return reply;
    // As a unit that knows no frame limit would answer: the host then gets
    // nothing to send its delimiter to.
    if (how.oneFrame) {
        text += later->join();
        later->clear();
    }
    const PlcFaults::Fate fate = faults.nextAnswer();
    if (fate.dropped)
        return reply;
    Behaviour shaped = how;
    shaped.corruptFcs = how.corruptFcs || fate.corrupted;
    reply.bytes = PlcFaults::seal(text, shaped, !later->isEmpty());
    if (how.thenTrueAnswer) {
        QList<QByteArray> again;
        const QByteArray fitting = commandSet.answerTo(frame, QByteArray(), &again);
        reply.bytes += PlcFaults::seal(fitting, Behaviour(), !again.isEmpty());
    }
    return reply;
}

// What came in place of the delimiter: an abort or initialize ends the
// answer unanswered, anything else brings its next frame. The behaviour's
// timing and FCS apply to that frame; it has no header to misshape.
SimulatedPlc::Reply SimulatedPlc::takeDelimiter(const QByteArray &piece, bool heard, QList<QByteArray> *later)
{
    std::lock_guard<std::mutex> lock(mutex);
    Reply reply = recordTaken(piece);
    if (PlcCommandSet::aborts(piece)) {
        later->clear();
        return reply;
    }
    if (reply.how.silent || !heard)
        return reply;
    const QByteArray text = later->takeFirst();
    const PlcFaults::Fate fate = faults.nextAnswer();
    if (!fate.dropped)
        reply.bytes = PlcCommandSet::seal(text, !later->isEmpty(), reply.how.corruptFcs || fate.corrupted);
    return reply;
}

// Under the lock: the piece joins the record, and gets its behaviour.
SimulatedPlc::Reply SimulatedPlc::recordTaken(const QByteArray &piece)
{
    Reply reply;
    reply.how = faults.take(received.size());
    reply.repeatAfterMs = faults.repeatAfterMs();
    received.append(piece);
    commandTaken.notify_all();
    return reply;
}

// The answer goes on the PLC's time line, a repeating line's copy of it on
// the line's own: the PLC is free for the next command meanwhile.
void SimulatedPlc::schedule(const Reply &reply, long long startNs, LineState *state)
{
    if (reply.bytes.isEmpty())
        return;
    const long long periodNs = answerPeriodNs();
    const Transmission out = PlcFaults::layOut(reply.bytes, reply.how, periodNs, startNs);
    state->answerOut.insert(state->answerOut.end(), out.parts.begin(), out.parts.end());
    state->hangUpAtNs = out.hangUpAtNs;
    if (reply.repeatAfterMs < 0)
        return;
    for (const TimedBytes &part : PlcFaults::repeatOf(out, reply.repeatAfterMs, periodNs).parts)
        enqueue(&state->lineOut, part);
}

// The time one character of an answer takes; 0 when unpaced.
long long SimulatedPlc::answerPeriodNs() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return pace.baud > 0 ? 1000000000LL * pace.bitsPerChar / pace.baud : 0;
}

// The time one character of a command takes to arrive; 0 when commands
// are taken as they come.
long long SimulatedPlc::commandPeriodNs() const
{
    return paceCommands ? answerPeriodNs() : 0;
}
