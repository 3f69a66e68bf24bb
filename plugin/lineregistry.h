#ifndef LINEREGISTRY_H
#define LINEREGISTRY_H

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <map>
#include <mutex>

// What happened on one line with one unit, counted since the plugin object
// first served it.
struct LineCounters {
    quint64 exchanges = 0;   // commands sent, markers and retries included
    quint64 answers = 0;     // frames taken as the answer, markers' copies included
    quint64 timeouts = 0;    // waits that ended without an answer
    quint64 fcsErrors = 0;   // answers that failed their check, or that the PLC gave end code 13
    quint64 misfits = 0;     // sound frames dropped as not the answer
    quint64 echoes = 0;      // copies of a command handed back by the line
    quint64 noiseBytes = 0;  // bytes before a frame's '@', or with no '@' at all
    quint64 unasked = 0;     // frames that came with no command waiting for them
    quint64 retries = 0;     // commands sent again after no fitting answer
    quint64 markers = 0;     // sync markers sent
    quint64 skipped = 0;     // calls not made while the unit was skipped
    qint64 longestAnswerUs = 0; // from the command's write to its answer
    qint64 lastAnswerUs = 0;

    void add(const LineCounters &other);
    bool hadTrouble() const;
};

// What the plugin object has learnt of each line and unit across calls:
// whether the line hands commands back, which units are known to be in step
// with us, which have no test command, which are skipped, and the counts. A
// call takes a copy when it starts and gives it back before it lets the
// line go; calls on one line are never at the same time (the port's lock),
// calls on different lines only meet in take and give, never across I/O.
class LineRegistry
{
public:
    struct UnitState {
        // This object has had a marker of its own back from the unit: no
        // answer to a command of another program can still be on its way.
        bool inStep = false;
        // Two markers in a row were answered "IC": the unit has no TS.
        bool noTest = false;
        int testRefusals = 0;
        // A read of more words than one frame carries was refused with an
        // end code, and the same words in reads of one frame were not.
        bool refusesLongReads = false;
        // Calls in a row in which the unit answered nothing, and until when
        // calls to it are skipped (on Transport::clockNs(); 0: they are not).
        int silentCalls = 0;
        qint64 skipUntilNs = 0;
        // What the unit answered the model read with; empty until asked.
        QByteArray modelCode;
        LineCounters counters;
    };
    struct PortState {
        // The port's text as the device gave it, for people to read.
        QString name;
        // Whether the line hands every command back before its answer, as
        // a 2-wire line does: learnt from a copy of a command whose answer
        // differs from it, and from such an answer that came without one.
        enum class Echo { Unknown, Echoes, None };
        Echo echo = Echo::Unknown;
        QMap<int, UnitState> units;
    };
    // A device opened: its device number, and for a device that is made
    // anew under a number given before (a pseudo-terminal) when it was
    // made, so that a new one never inherits the state of the one before.
    struct PortId {
        unsigned long long device = 0;
        long long bornNs = 0;
    };
    struct UnitCounters {
        QString port;
        int unit;
        LineCounters counters;
    };

    PortState take(const PortId &port);
    void give(const PortId &port, const PortState &state);
    // The counts of every line and unit served, in the order of the lines'
    // device numbers and the units' numbers.
    QList<UnitCounters> counters();

private:
    struct Entry {
        long long bornNs;
        PortState state;
    };

    std::mutex mutex;
    std::map<unsigned long long, Entry> ports;
};

#endif // LINEREGISTRY_H
