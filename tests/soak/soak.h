#ifndef SOAK_H
#define SOAK_H

#include "host/hostrecords.h"
#include "host/vemointerface.h"
#include "tests/soak/causemodel.h"
#include "tests/soak/linemodel.h"
#include "tests/soak/valuemaker.h"
#include "tools/simulatedplc.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPluginLoader>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVector>

#include <memory>
#include <random>

// Drives the loaded plugin through read and write calls against a simulated
// PLC that misbehaves at random, and checks after every call what reached the
// host's records, the PLC's memory and the line: the driver's sync markers,
// and the status reads that learn whether the line echoes, where they must
// be and nowhere else.
class Soak
{
public:
    struct Totals {
        qint64 calls = 0;
        qint64 readCalls = 0;
        qint64 writeCalls = 0;
        qint64 deadLineCalls = 0;
        qint64 items = 0;
        qint64 commands = 0;
        qint64 markers = 0;
        qint64 statusReads = 0;
        qint64 faults[FaultKinds] = {};           // on the items' commands
        qint64 markerFaults[FaultKinds] = {};     // on the markers
        qint64 statusReadFaults[FaultKinds] = {}; // on the status reads
        qint64 causes[CauseModel::Kinds] = {};    // of the calls that ended at a time-out
        qint64 plcRestarts = 0;
        qint64 wrongValues = 0;
        qint64 wrongOutcomes = 0;
        qint64 leaks = 0;
        int descriptorsAtWarmUp = 0;
        int descriptorsAtEnd = 0;
        qint64 residentKbAtWarmUp = 0;
        qint64 residentKbAtEnd = 0;
    };

    Soak(quint64 seed, int timeoutMs);
    ~Soak();

    // false and a message on stderr when the plugin or the PLC cannot start.
    bool start();
    void run(int seconds);
    const Totals &totals() const;

private:
    // One item of a call, with what it must do on the line.
    struct Planned {
        DataItem item;
        enum Kind { Read, ReadSkipped, Refused, WordWrite, BitWrite, BitRefused, BitValueRefused } kind;
        int dataType = 0;
        char designator = 'D';
        int word = 0;
        int bit = 0;
        int words = 1;          // read or written
        bool badAddress = false; // an item the driver must refuse as "Address is invalid"
        QVector<quint16> newWords;
        int bitValue = 0;
    };

    // One command the call is planned to send, in the order it goes out.
    enum LineCommand { MarkerSlot = -1, StatusReadSlot = -2 };
    struct Slot {
        int item;  // the item it is for, or the line's own command
        int fault;
        SimulatedPlc::Behaviour behaviour;
    };

    // How far the checks of a call have come through the commands that
    // reached the PLC, and how the call must have ended.
    struct Progress {
        Progress(const QString &device, const QList<QByteArray> &commands)
            : device(device), commands(commands) {}
        bool atMarker() const;
        bool atStatusRead() const;

        QString device;              // the call's device error, as it came back
        QList<QByteArray> commands;  // what the PLC received during the call
        int at = 0;                  // the commands the checks so far account for
        bool ended = false;          // at a time-out, or a marker that did not come back
        QString endError;            // how the device error the end must leave begins
        CauseModel cause;            // what it must go on to name
        bool lineClosed = false;     // the PLC hung the line up
        bool held = false;           // the call kept the line at its end for a marker
    };
    // A command as the PLC received it, and what it met there.
    struct Sent {
        bool reached = false; // false: a marker before it did not come back
        bool answered = false;
        int fault = NoFault;
        SimulatedPlc::Behaviour behaviour;
    };
    // What the words a write call touched may hold after it, by cell.
    typedef QMap<int, QSet<quint16>> PossibleWords;
    // What one write command may put into which cells.
    struct WordChange {
        QVector<int> cells;
        QVector<QSet<quint16>> written;
    };

    // A call: plan its items, call the plugin, check what came back.
    void readCall();
    void writeCall();
    QList<Planned> plannedItems(Planned (Soak::*planItem)(int));
    LogList startCall(const char *kind, const QList<Planned> &items);
    void endCall(const char *kind, Progress *progress, const PossibleWords &possible, int result);
    void checkHold(const char *kind, Progress *progress);
    void checkCallTime(const char *kind, const Progress &progress);
    Sent nextCommand(Progress *progress, const QString &what);
    bool syncWentOut(Progress *progress, const QString &what);
    bool statusReadWentOut(Progress *progress, const QString &what);
    bool markerWentOut(Progress *progress, const QString &what);
    void checkMarker(const QByteArray &frame, const QString &what);
    void checkStatusRead(const QByteArray &frame, const QString &what);
    static QString expectedDeviceText(const Progress &progress);
    const Slot &slotAt(int offset) const;

    Planned plannedRead(int index);
    void checkReads(const QList<Planned> &items, const LogList &list, int result, const QList<QByteArray> &commands);
    void checkRead(const Planned &p, const DataItem &got, Progress *progress);
    void checkReadValue(const Planned &p, const QString &value, const QString &what);
    void checkReadAnswer(const Sent &sent, const QString &value, const QString &error, const QString &what);
    static QString expectedError(const Sent &sent);

    Planned plannedWrite(int index);
    void planBitWrite(Planned *p, QString *address, QString *text);
    void planWordWrite(Planned *p, int roll, QString *address, QString *text);
    void checkWrites(const QList<Planned> &items, const LogList &list, int result, const QList<QByteArray> &commands);
    void checkWrite(const Planned &p, const DataItem &got, Progress *progress, PossibleWords *possible);
    bool checkedAsRefused(const Planned &p, const QString &value, const QString &error, const QString &what);
    bool checkBitRead(const QString &error, const QString &what, Progress *progress);
    WordChange bitChange(const Planned &p, PossibleWords *possible) const;
    static WordChange wordChange(const Planned &p);
    void checkWordWrite(const QString &error, const QString &what, const WordChange &change, Progress *progress,
                        PossibleWords *possible);
    void checkWriteAnswer(const Sent &sent, const QString &error, const QString &what, const WordChange &change,
                          PossibleWords *possible);
    void expectNotWritten(const QString &what, const QString &error, const QString &valueAfter,
                          const QString &valueBefore);
    QSet<quint16> &possibleAt(PossibleWords *possible, int at) const;
    void mayHaveArrived(const WordChange &change, PossibleWords *possible) const;

    void expectUntouched(const QString &what, const char *how, const QString &value, const QString &error,
                         const QString &valueBefore);
    int pickType(const int *codes, int count);
    int namelessCode();
    static void setItem(Planned *p, int index, const QString &address, const QString &value);
    static QString addressOf(const Planned &p);
    void deadLineCall();
    LogList deviceList(const QString &path);
    QString addressText(char designator, int word, bool bitForm, int bit);
    void placeItem(Planned *p, int words);
    int pickFault(bool lastCommand);
    int pickMarkerFault();
    int pickStatusReadFault();
    int pickLineFault(int oneIn);
    SimulatedPlc::Behaviour behaviourFor(int fault, int answerLength, bool answerHasData);
    int answerLength(const Planned &p, int command) const;
    void plan(const QList<Planned> &items);
    bool planCommands(const Planned &p, int index, bool last, LineModel *ahead, bool *known, bool *closed);
    bool planSync(LineModel *ahead, bool known, bool *closed);
    void planSlot(int item, int fault, int answerLength, bool answerHasData);
    QString describeLine() const;
    // Runs the call and checks the lock; returns the plugin's result and
    // leaves the commands the PLC received in *commands.
    int call(LogList *list, bool write, QList<QByteArray> *commands);
    void checkMemory(const PossibleWords &possible, bool everyWord);
    bool startPlc();
    void restartPlc();
    void checkResources(bool end);
    QByteArray plcData(char designator, int word, int words) const;
    QString describe(const char *kind, const QList<Planned> &items) const;
    void report(const char *what, const QString &text);
    void wrongValue(const QString &what);
    void wrongOutcome(const QString &what);

    static int cell(char designator, int word);

    std::mt19937_64 random;
    ValueMaker values;
    const int timeoutMs;
    QPluginLoader loader;
    VemoInterface *plugin = nullptr;
    std::unique_ptr<SimulatedPlc> plc;
    // The plugin is given this link to the PLC's pseudo-terminal, never the
    // pseudo-terminal itself: when the line goes, the link goes, and no
    // call can open a pseudo-terminal of another program that got the
    // same number.
    QTemporaryDir linkDir;
    QString linkPath;
    LineModel line;
    QVector<Slot> plannedLine; // the commands of the planned call
    qint64 callMs = 0;   // how long the last call took
    QByteArray lastMarker;
    QVector<quint16> model; // what the PLC's memory must hold
    QSet<int> hotCells;     // every word the soak has ever addressed
    Totals sums;
    // For the report of a wrong call: what it and the call before it did.
    QString thisCall;
    QString lastCall;
    qint64 reportedCall = -1;
};

#endif // SOAK_H
