#ifndef SOAK_H
#define SOAK_H

#include "host/hostrecords.h"
#include "host/vemointerface.h"
#include "tests/soak/valuemaker.h"
#include "tools/simulatedplc.h"

#include <QMap>
#include <QPluginLoader>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>
#include <random>

// Drives the loaded plugin through read and write calls against a simulated
// PLC that misbehaves at random, and checks after every call what reached the
// host's records and the PLC's memory.
class Soak
{
public:
    enum Fault {
        NoFault,
        LateInTime,
        LateNearTimeout,
        LateAfterTimeout,
        InPieces,
        CorruptFcs,
        Silence,
        GarbageBefore,
        ErrorEndCode,
        LineClosed,
        Repeated,
        Misfit,
        MisfitThenAnswer,
        FaultKinds
    };
    static const char *faultName(int fault);

    struct Totals {
        qint64 calls = 0;
        qint64 readCalls = 0;
        qint64 writeCalls = 0;
        qint64 deadLineCalls = 0;
        qint64 items = 0;
        qint64 commands = 0;
        qint64 faults[FaultKinds] = {};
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
        bool beyondArea = false; // the PLC must answer 15
        bool badAddress = false; // a write the driver must refuse as "Address is invalid"
        QVector<quint16> newWords;
        int bitValue = 0;
        QVector<int> faults;    // one per command the item sends
        QVector<SimulatedPlc::Behaviour> behaviours;
    };

    // How far the checks of a call have come through the commands it sent.
    struct Progress {
        Progress(const QString &device, int served) : device(device), served(served) {}
        // Whether the item's next command reached the PLC at all.
        bool reached() const { return !timedOut || sent < served; }
        // Counts the item's next command; true when the call timed out on it.
        bool next()
        {
            const bool timedOutHere = timedOut && sent == served - 1;
            ++sent;
            return timedOutHere;
        }

        QString device;               // the call's device error
        int served;                   // commands that reached the PLC
        bool timedOut = false;
        int sent = 0;                 // commands the items checked so far account for
        SimulatedPlc::Behaviour last; // of the command the call timed out on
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
    LogList startCall(const char *kind, QList<Planned> *items);
    void endCall(const char *kind, const Progress &progress, const PossibleWords &possible);

    Planned plannedRead(int index);
    void checkReads(const QList<Planned> &items, const LogList &list, int result, int served);
    void checkRead(const Planned &p, const DataItem &got, Progress *progress);
    void checkReadValue(const Planned &p, const QString &value, const QString &what);
    void checkReadAnswer(const Planned &p, int fault, const QString &value, const QString &error,
                         const QString &what);
    static QString expectedReadError(const Planned &p, int fault);

    Planned plannedWrite(int index);
    void planBitWrite(Planned *p, QString *address, QString *text);
    void planWordWrite(Planned *p, int roll, QString *address, QString *text);
    void checkWrites(const QList<Planned> &items, const LogList &list, int result, int served);
    void checkWrite(const Planned &p, const DataItem &got, Progress *progress, PossibleWords *possible);
    bool checkedAsRefused(const Planned &p, const QString &value, const QString &error, const QString &what);
    bool checkBitRead(const Planned &p, const QString &error, const QString &what, Progress *progress);
    WordChange bitChange(const Planned &p, PossibleWords *possible) const;
    static WordChange wordChange(const Planned &p);
    void checkWordWrite(const Planned &p, int fault, const QString &error, const QString &what,
                        const WordChange &change, Progress *progress, PossibleWords *possible);
    void checkWriteAnswer(const Planned &p, int fault, const QString &error, const QString &what,
                          const WordChange &change, PossibleWords *possible);
    QSet<quint16> &possibleAt(PossibleWords *possible, int at) const;
    void mayHaveArrived(const WordChange &change, PossibleWords *possible) const;

    void expectUntouched(const QString &what, const char *how, const QString &value, const QString &error,
                         const QString &valueBefore);
    int pickType(const int *codes, int count);
    int namelessCode();
    static void setItem(Planned *p, int index, const QString &address, const QString &value);
    static QString addressOf(const Planned &p);
    void deadLineCall(const QString &path);
    LogList deviceList(const QString &path);
    QString addressText(char designator, int word, bool bitForm, int bit);
    void placeItem(Planned *p, int words);
    int pickFault(bool determinate);
    SimulatedPlc::Behaviour behaviourFor(int fault, int answerLength, bool answerHasData);
    int answerLength(const Planned &p, int command) const;
    void plan(QList<Planned> *items);
    // Runs the call and checks the lock; returns the plugin's result.
    int call(LogList *list, bool write, int *served);
    // After a call that timed out: the line is quiet again, or a new one.
    void afterTimeout(const SimulatedPlc::Behaviour &last);
    void checkMemory(const PossibleWords &possible, bool everyWord);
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
    int plcCommandsBefore = 0;
    // Commands of the planned call after which the driver must let the line
    // fall silent before it goes on.
    int plannedTroubles = 0;
    QVector<quint16> model; // what the PLC's memory must hold
    QSet<int> hotCells;     // every word the soak has ever addressed
    Totals sums;
    // For the report of a wrong call: what it and the call before it did.
    QString thisCall;
    QString lastCall;
    qint64 reportedCall = -1;
};

#endif // SOAK_H
