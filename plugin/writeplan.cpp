#include "plugin/writeplan.h"

#include "plugin/devicesettings.h"

#include <algorithm>

int WritePlan::blockWords(const QString &property)
{
    return DeviceSettings::number(DeviceSettings::WriteBlockWords, property);
}

void WritePlan::addAlone(int place)
{
    entries.append(Entry{place, Kind::Alone, PlcItem(), 0, 0});
}

void WritePlan::addWords(int place, const PlcItem &item)
{
    entries.append(Entry{place, Kind::Words, item, item.word, item.words});
}

void WritePlan::addBit(int place, const PlcItem &item)
{
    entries.append(Entry{place, Kind::Bit, item, item.word, 1});
}

// An entry joins the run of the one before it in the list when both are of
// a kind that shares a command, in one area (and bank), and it lies right
// after the run's words (a word item) or on the same word (a bit).
bool WritePlan::joins(const Run &run, const Entry &last, const Entry &entry, int limit)
{
    if (limit < 2 || entry.kind != last.kind || entry.kind == Kind::Alone || !entry.item.sharesMemoryWith(last.item))
        return false;
    if (entry.kind == Kind::Bit)
        return entry.first == run.first;
    return entry.first == run.first + run.words && run.words + entry.words <= limit;
}

QVector<WritePlan::Run> WritePlan::runs(int maxWords) const
{
    const int limit = std::max(1, std::min(maxWords, int(MostWords)));
    QVector<Run> result;
    for (int i = 0; i < entries.size(); ++i) {
        const Entry &entry = entries.at(i);
        if (i > 0 && joins(result.last(), entries.at(i - 1), entry, limit)) {
            Run &run = result.last();
            if (entry.kind == Kind::Words)
                run.words += entry.words;
            run.places.append(entry.place);
            continue;
        }
        result.append(Run{entry.kind, entry.first, entry.words, {entry.place}});
    }
    return result;
}
