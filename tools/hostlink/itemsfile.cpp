#include "tools/hostlink/itemsfile.h"

#include <QFile>
#include <QStringList>

namespace {

// One record of the file and the line it begins on.
struct Record {
    int line = 0;
    QStringList fields;
};

// Cuts the text into records. Empty on success, else why not, with *line
// at the line where the fault lies.
QString records(const QString &text, QList<Record> *out, int *line)
{
    int at = 0;
    *line = 1;
    const int size = text.size();
    while (at < size) {
        const QChar first = text.at(at);
        if (first == QLatin1Char('#') || first == QLatin1Char('\n') || first == QLatin1Char('\r')) {
            while (at < size && text.at(at) != QLatin1Char('\n'))
                ++at;
            ++at;
            ++*line;
            continue;
        }
        Record record;
        record.line = *line;
        for (;;) {
            QString field;
            bool quoted = false;
            while (at < size && text.at(at) == QLatin1Char(' '))
                ++at;
            if (at < size && text.at(at) == QLatin1Char('"')) {
                quoted = true;
                const int opened = *line;
                for (++at;; ++at) {
                    if (at >= size) {
                        *line = opened;
                        return QStringLiteral("a quote that is not closed");
                    }
                    const QChar c = text.at(at);
                    if (c == QLatin1Char('"')) {
                        if (at + 1 < size && text.at(at + 1) == QLatin1Char('"')) {
                            field += c;
                            ++at;
                            continue;
                        }
                        ++at;
                        break;
                    }
                    if (c == QLatin1Char('\n'))
                        ++*line;
                    field += c;
                }
                while (at < size && (text.at(at) == QLatin1Char(' ') || text.at(at) == QLatin1Char('\r')))
                    ++at;
            } else {
                while (at < size && text.at(at) != QLatin1Char(',') && text.at(at) != QLatin1Char('\n'))
                    field += text.at(at++);
            }
            record.fields.append(quoted ? field : field.trimmed());
            if (at >= size || text.at(at) == QLatin1Char('\n'))
                break;
            if (text.at(at) != QLatin1Char(','))
                return QStringLiteral("text after a closing quote");
            ++at;
        }
        ++at;
        ++*line;
        out->append(record);
    }
    return QString();
}

const char *const columnNames[] = {"address", "type", "value", "name"};
enum Column { Address, Type, Value, Name, ColumnCount };

QString at(const Record &record, const int (&place)[ColumnCount], Column column)
{
    return place[column] < 0 ? QString() : record.fields.value(place[column]);
}

// Where each column stands; empty on success, else why the first line does not do.
QString columns(const Record &first, ItemArgument::Form form, int (&place)[ColumnCount])
{
    for (int &each : place)
        each = -1;
    for (int i = 0; i < first.fields.size(); ++i) {
        const QString name = first.fields[i].toLower();
        int column = 0;
        while (column < ColumnCount && name != QLatin1String(columnNames[column]))
            ++column;
        if (column == ColumnCount)
            return QStringLiteral("unknown column '%1': the first line names the columns address, type, and "
                                  "optionally value and name").arg(first.fields[i]);
        if (place[column] >= 0)
            return QStringLiteral("column '%1' named twice").arg(name);
        place[column] = i;
    }
    if (place[Address] < 0 || place[Type] < 0)
        return QStringLiteral("the first line must name the columns address and type (and value, to write)");
    if (form == ItemArgument::ToWrite && place[Value] < 0)
        return QStringLiteral("no value column: a write takes each item's value from it");
    return QString();
}

} // namespace

QString ItemsFile::read(const QString &path, ItemArgument::Form form, QList<ItemArgument> *items)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read the items file %1: %2").arg(path, file.errorString());
    return parse(path, QString::fromUtf8(file.readAll()), form, items);
}

QString ItemsFile::parse(const QString &fileName, const QString &text, ItemArgument::Form form,
                         QList<ItemArgument> *items)
{
    QList<Record> all;
    int line = 0;
    const auto where = [&fileName](int at) { return fileName + QLatin1Char(':') + QString::number(at) + QStringLiteral(": "); };
    const QString cut = records(text, &all, &line);
    if (!cut.isEmpty())
        return where(line) + cut;
    if (all.isEmpty())
        return fileName + QStringLiteral(": no first line naming the columns");
    int place[ColumnCount];
    const QString heading = columns(all.first(), form, place);
    if (!heading.isEmpty())
        return where(all.first().line) + heading;
    const int width = all.first().fields.size();
    for (int i = 1; i < all.size(); ++i) {
        const Record &record = all[i];
        if (record.fields.size() != width)
            return where(record.line) + QStringLiteral("%1 fields, where the first line names %2")
                                            .arg(record.fields.size()).arg(width);
        QString itemText = at(record, place, Address) + QLatin1Char(':') + at(record, place, Type);
        if (form == ItemArgument::ToWrite)
            itemText += QLatin1Char('=') + at(record, place, Value);
        ItemArgument item;
        QString problem = item.parse(itemText, form);
        const QList<ItemArgument> named = problem.isEmpty() ? item.expanded(&problem) : QList<ItemArgument>();
        if (!problem.isEmpty())
            return where(record.line) + problem;
        for (ItemArgument each : named) {
            each.name = at(record, place, Name);
            items->append(each);
        }
    }
    return QString();
}
