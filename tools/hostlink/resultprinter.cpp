#include "tools/hostlink/resultprinter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>
#include <QVector>

namespace {

const char *const headings[] = {"ITEM", "ADDRESS", "TYPE", "VALUE"};
const char *const headingsWithNames[] = {"ITEM", "ADDRESS", "NAME", "TYPE", "VALUE"};
const QString gap = QStringLiteral("  ");

QJsonValue textOrNull(bool present, const QString &text)
{
    return present ? QJsonValue(text) : QJsonValue(QJsonValue::Null);
}

QString row(const QStringList &cells, const QVector<int> &widths)
{
    QString line;
    for (int i = 0; i < cells.size(); ++i)
        line += i + 1 < cells.size() ? cells[i].leftJustified(widths[i]) + gap : cells[i];
    return line + QLatin1Char('\n');
}

} // namespace

QString ResultPrinter::resultText(const CallResult::Item &item)
{
    switch (item.state) {
    case CallResult::Done:
        return item.value;
    case CallResult::Failed:
        // The PLC's texts start with a blank of their own.
        return QStringLiteral("error:") + (item.error.startsWith(QLatin1Char(' ')) ? QString() : QStringLiteral(" ")) +
               item.error;
    case CallResult::Unknown:
        break;
    }
    return QStringLiteral("-");
}

QString ResultPrinter::deviceText(const CallResult &result)
{
    if (result.deviceError.isEmpty())
        return QStringLiteral("ok");
    return QStringLiteral("error: ") + result.deviceError + QStringLiteral(" (") + result.line + QLatin1Char(')');
}

bool ResultPrinter::hasNames(const CallResult &result)
{
    for (const CallResult::Item &item : result.items) {
        if (!item.name.isEmpty())
            return true;
    }
    return false;
}

// A NAME column only when an item has a name: a table of items named on
// the command line stays as it always was.
QString ResultPrinter::table(const CallResult &result)
{
    const bool named = hasNames(result);
    QList<QStringList> rows;
    rows.append(QStringList());
    if (named) {
        for (const char *heading : headingsWithNames)
            rows.first().append(QLatin1String(heading));
    } else {
        for (const char *heading : headings)
            rows.first().append(QLatin1String(heading));
    }
    for (const CallResult::Item &item : result.items) {
        if (named)
            rows.append({item.label, item.address, item.name, item.type, resultText(item)});
        else
            rows.append({item.label, item.address, item.type, resultText(item)});
    }

    const int columnCount = rows.first().size();
    QVector<int> widths(columnCount, 0);
    for (const QStringList &cells : rows) {
        for (int i = 0; i < columnCount; ++i)
            widths[i] = qMax(widths[i], cells[i].size());
    }
    QString text;
    for (const QStringList &cells : rows)
        text += row(cells, widths);
    if (!result.deviceError.isEmpty())
        text += QStringLiteral("device ") + deviceText(result) + QLatin1Char('\n');
    return text;
}

QJsonObject ResultPrinter::itemJson(const CallResult::Item &item)
{
    QJsonObject object = {{QStringLiteral("item"), item.label},
                          {QStringLiteral("address"), item.address},
                          {QStringLiteral("type"), item.type},
                          {QStringLiteral("value"), textOrNull(item.state == CallResult::Done, item.value)},
                          {QStringLiteral("error"), textOrNull(item.state == CallResult::Failed, item.error)}};
    if (!item.name.isEmpty())
        object.insert(QStringLiteral("name"), item.name);
    return object;
}

QString ResultPrinter::labelAndName(const CallResult::Item &item)
{
    return item.name.isEmpty() ? item.label : item.label + QLatin1Char(' ') + item.name;
}

QByteArray ResultPrinter::json(const CallResult &result, const QString &command, const QJsonValue &lines)
{
    QJsonArray items;
    for (const CallResult::Item &item : result.items)
        items.append(itemJson(item));
    QJsonObject document = {
        {QStringLiteral("command"), command},
        {QStringLiteral("items"), items},
        {QStringLiteral("deviceError"), textOrNull(!result.deviceError.isEmpty(), result.deviceError)},
        {QStringLiteral("interrupted"), result.interruptedBy != 0},
        {QStringLiteral("line"), result.line}};
    if (!lines.isUndefined())
        document.insert(QStringLiteral("lines"), lines);
    return QJsonDocument(document).toJson(QJsonDocument::Indented);
}
