#ifndef STATEVALUES_H
#define STATEVALUES_H

#include "host/hostrecords.h"
#include "plugin/callitem.h"
#include "plugin/cyclecall.h"

#include <QByteArray>
#include <QString>

// The values of a read call's state items: what the PLC is and does, asked
// with the service commands and read from its clock words, and the line's
// counts, which take no exchange. One status read serves every mode and
// message item of a call and one error read every errors item; the model
// is asked once per port and unit and kept. An Ascii item shows the whole
// text; an item of another type the number, where there is one, as that
// type shows a value of its own.
class StateValues
{
public:
    using Outcome = CycleCall::Outcome;

    explicit StateValues(CycleCall &call);

    // The value of a state item typed Ok, or its error text, into record.
    // StopTimeout: an exchange got no answer, and the call ends.
    Outcome read(const CallItem &item, DataItem &record);

    // What a write of a state item says: nothing is sent for it.
    static QString writeRefusal(const QString &address);

private:
    using Exchange = CycleCall::Exchange;

    // What one command was answered with, kept for the rest of the call.
    struct Answer {
        bool asked = false;
        QString endCode;
        QByteArray data;
    };
    // What the item shows: a text, a number where its kind has one
    // (StateItems::hasNumber), or why there is no value.
    struct Value {
        QString text;
        quint64 number = 0;
        QString error;
    };

    static Value numberValue(quint64 number);
    Outcome ask(const char *header, const char *parameter, Answer *answer, ItemInstancePlugin &config);
    Outcome askModel(ItemInstancePlugin &config, QByteArray *code);
    Outcome readClock(const QString &name, ItemInstancePlugin &config, Value *value);
    Outcome valueOf(const CallItem &item, ItemInstancePlugin &config, Value *value);
    Value countOf(ItemKind kind) const;
    Value fromAnswer(ItemKind kind, const QString &name, const QByteArray &data) const;
    void store(const CallItem &item, const Value &value, DataItem &record);
    void fail(const CallItem &item, const QString &text, ItemInstancePlugin &config);

    CycleCall &call;
    Answer status;
    Answer errors;
    Answer model;
};

#endif // STATEVALUES_H
