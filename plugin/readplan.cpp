#include "plugin/readplan.h"

#include "plugin/devicesettings.h"

#include <QStringList>

#include <algorithm>

int ReadPlan::blockWords(const QString &property)
{
    return DeviceSettings::number(DeviceSettings::ReadBlockWords, property);
}

void ReadPlan::add(int place, const HostlinkManager::WordRange &range)
{
    entries.append(Entry{place, range});
}

QVector<ReadPlan::Span> ReadPlan::spans(int maxWords, int newReadChars) const
{
    const int limit = std::max(1, std::min(maxWords, int(MostWords)));
    QStringList areas;
    for (const Entry &entry : entries) {
        if (!areas.contains(entry.range.area))
            areas.append(entry.range.area);
    }

    QVector<Span> result;
    for (const QString &area : areas) {
        QVector<Entry> ofArea;
        for (const Entry &entry : entries) {
            if (entry.range.area == area)
                ofArea.append(entry);
        }
        // Stable, so that items on the same word are served in list order.
        std::stable_sort(ofArea.begin(), ofArea.end(),
                         [](const Entry &a, const Entry &b) { return a.range.first < b.range.first; });
        for (const Entry &entry : ofArea) {
            const int end = entry.range.first + entry.range.words;
            Span *open = result.isEmpty() || result.last().range.area != area ? nullptr : &result.last();
            const qint64 gapChars = open ? qint64(entry.range.first - open->range.first - open->range.words) *
                                               GapWordChars
                                         : 0;
            if (open && end - open->range.first <= limit && gapChars <= newReadChars) {
                open->range.words = std::max(open->range.words, end - open->range.first);
                open->parts.append(Part{entry.place, entry.range.first - open->range.first});
                continue;
            }
            result.append(Span{entry.range, {Part{entry.place, 0}}});
        }
    }
    return result;
}
