#ifndef CALLITEM_H
#define CALLITEM_H

#include "addressing/plcitem.h"
#include "host/hostrecords.h"
#include "protocol/hostlinkmanager.h"

#include <QList>
#include <QString>
#include <QVector>

// An item of one call as its cycle works with it: the host's record read
// once, and typed once, before anything is sent. Nothing below the cycle's
// entry reads the record's texts again.
struct CallItem {
    QString address;  // as configured: the log and the error lines name it
    QString typeText; // the data type as the log names it
    QString value;    // a write's value text
    int dataType = -1;
    int typed = 0;    // SystemError: Ok, or why no command can be built for it
    QString refusal;  // where typed's text would not say why: the item's own
    PlcItem plc;      // on Ok

    // The items of a read call and of a write call, in the list's order; a
    // write's words are encoded in the device's order.
    static QVector<CallItem> forRead(const HostlinkManager &protocol, int unit, QList<DataItem> &items);
    static QVector<CallItem> forWrite(const HostlinkManager &protocol, int unit, QList<DataItem> &items,
                                      const ValueOrder &order);
};

#endif // CALLITEM_H
