#ifndef RESULTPRINTER_H
#define RESULTPRINTER_H

#include "tools/hostlink/callresult.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// How a call's result is shown: an aligned table for people, or one JSON
// document for programs:
//   {"command": "read", "deviceError": null | "text", "interrupted": false,
//    "items": [{"item": "DM100:int16", "address": "DM100", "type": "int16",
//               "value": "-42" | null, "error": null | "text"}, ...],
// each item with "name" too when it has one (from an items file),
//    "line": "/dev/ttyUSB0, unit 0, 9600 baud 7E2, time-out 500 ms"}
// and, when asked for, "lines": the plugin's counts (StatisticsPrinter).
// Texts are exactly those the plugin stored.
class ResultPrinter
{
public:
    static QString table(const CallResult &result);
    static QByteArray json(const CallResult &result, const QString &command,
                           const QJsonValue &lines = QJsonValue(QJsonValue::Undefined));

    // One item's value, "error: " and its text, or "-" when nothing is known.
    static QString resultText(const CallResult::Item &item);
    // "ok", or "error: " with the device's error text and the line settings.
    static QString deviceText(const CallResult &result);
    static QJsonObject itemJson(const CallResult::Item &item);
    // Whether an item of the call has a name.
    static bool hasNames(const CallResult &result);
    // "DM100:int16 Tank level", or the label alone for an item without a name.
    static QString labelAndName(const CallResult::Item &item);
};

#endif // RESULTPRINTER_H
