#ifndef CALLRESULT_H
#define CALLRESULT_H

#include "plugin/failurecause.h"

#include <QList>
#include <QString>

// What the plugin left in the records of one read or write call.
class CallResult
{
public:
    enum State {
        Done,   // read: a value came; write: the PLC took the value
        Failed, // the item has an error text
        Unknown // read: no value came; write: not known whether it was written
    };

    struct Item {
        QString label;
        QString name; // the user's name for it, from an items file; empty: none
        QString address;
        QString type;
        State state = Unknown;
        QString value; // Done: the value read or written
        QString error; // Failed: the item's error text as the plugin wrote it
    };

    QList<Item> items;
    QString deviceError;
    QString portProblem;   // why the port was unusable, when the program knows
    QString line;          // the settings of the call, as LineSettings::text()
    // The signal of a stop taken before an item's call, or 0; read and write
    // also take one that came in their last call.
    int interruptedBy = 0;

    int exitStatus() const;
    // Whether the device's error is the plugin's for an answer that did not
    // come, bare or with the cause after it; *cause, when given, gets the
    // cause (Nothing for a bare text, which names none).
    bool timedOut(FailureCause *cause = nullptr) const;
    // Whether the device's error is the plugin's for a port that could not
    // be used, with or without the cause after it; *cause, when given, gets
    // the cause (empty for a serial port, whose text names none).
    bool portFailed(QString *cause = nullptr) const;
};

#endif // CALLRESULT_H
