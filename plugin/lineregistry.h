#ifndef LINEREGISTRY_H
#define LINEREGISTRY_H

#include <QMap>

#include <map>
#include <mutex>

// What the plugin object has learnt of each line and unit across calls:
// whether the line hands commands back, which units are known to be in step
// with us, and which have no test command. A call takes a copy when it
// starts and gives it back before it lets the line go; calls on one line are
// never at the same time (the port's lock), calls on different lines only
// meet in take and give, never across I/O.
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
    };
    struct PortState {
        // An exact copy of a command came back: the line echoes.
        bool echoes = false;
        QMap<int, UnitState> units;
    };
    // A device opened: its device number, and for a device that is made
    // anew under a number given before (a pseudo-terminal) when it was
    // made, so that a new one never inherits the state of the one before.
    struct PortId {
        unsigned long long device = 0;
        long long bornNs = 0;
    };

    PortState take(const PortId &port);
    void give(const PortId &port, const PortState &state);

private:
    struct Entry {
        long long bornNs;
        PortState state;
    };

    std::mutex mutex;
    std::map<unsigned long long, Entry> ports;
};

#endif // LINEREGISTRY_H
