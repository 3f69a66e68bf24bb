#ifndef CYCLECALL_H
#define CYCLECALL_H

#include "host/hostrecords.h"
#include "plugin/callitem.h"
#include "plugin/hostlinkline.h"
#include "plugin/lineregistry.h"
#include "protocol/hostlinkmanager.h"
#include "serial/transport.h"

#include <QString>

// What one read or write call works with, and how both cycles report what
// became of an item. The protocol state is the call's own copy, so that
// calls for different lines can run on different host threads at the same
// time. Every line goes out through the log the plugin hands in, so that
// the cycles' lines are the plugin's.
class CycleCall
{
public:
    using Exchange = HostlinkLine::Exchange;
    // Next: go on with the next item. The two stops end the call: a read
    // that got no answer, or a write whose answer did not come.
    enum class Outcome { Next, StopTimeout, StopTimeoutReading };

    // The keys of an item's record, which the schema offers and the cycles read.
    static const QString AddressKey;
    static const QString DataTypeKey;
    static const QString ValueKey;

    CycleCall(Transport &transport, const HostlinkManager &manager, LineRegistry::PortState &port,
              const HostlinkLine::Settings &settings, const HostlinkLine::Logs &logs);
    // The line unit holds on to the call's own protocol: a copy would share it.
    CycleCall(const CycleCall &) = delete;
    CycleCall &operator=(const CycleCall &) = delete;

    // An exchange that did not get its answer ends the call as stop says.
    Outcome stopAfter(Exchange failed, Outcome stop, ItemInstancePlugin &item);
    // The PLC's end code other than normal completion, on the item and in the log.
    void reportPlcRefusal(const char *errorLine, const QString &address, const QString &endCode,
                          ItemInstancePlugin &item);
    // A command that could not be built from the item: nothing is sent for it.
    void refuse(ItemInstancePlugin &item, int code);
    // The same for an item of the call, with its own text where it has one.
    void refuse(ItemInstancePlugin &item, const CallItem &typed);
    void logPlcResponse();
    void logTimeout();

    Transport &transport;
    HostlinkManager protocol;
    HostlinkLine line;
    const HostlinkLine::Log log;
    int unit;
    int timeoutMs;
    int sendDelayMs;
    int rtsDelaysMs = 0; // before and after each frame, in RS-485 mode
};

#endif // CYCLECALL_H
