#include "plugin/readplan.h"

#include "plugin/devicesettings.h"

#include <algorithm>

int ReadPlan::blockWords(const QString &property)
{
    return DeviceSettings::number(DeviceSettings::ReadBlockWords, property);
}

void ReadPlan::add(int place, const PlcItem &item)
{
    entries.append(Entry{place, item});
}

QVector<ReadPlan::Span> ReadPlan::spans(int maxWords, int newReadChars) const
{
    const int limit = std::max(1, std::min(maxWords, int(MostWords)));
    // The first item of each run of memory (an area, or a bank of EM): no
    // read reaches across two.
    QVector<PlcItem> areas;
    for (const Entry &entry : entries) {
        const auto same = [&entry](const PlcItem &area) { return area.sharesMemoryWith(entry.item); };
        if (std::none_of(areas.cbegin(), areas.cend(), same))
            areas.append(entry.item);
    }

    QVector<Span> result;
    for (const PlcItem &area : areas) {
        QVector<Entry> ofArea;
        for (const Entry &entry : entries) {
            if (entry.item.sharesMemoryWith(area))
                ofArea.append(entry);
        }
        // Stable, so that items on the same word are served in list order.
        std::stable_sort(ofArea.begin(), ofArea.end(),
                         [](const Entry &a, const Entry &b) { return a.item.word < b.item.word; });
        for (const Entry &entry : ofArea) {
            const int end = entry.item.word + entry.item.words;
            Span *open = result.isEmpty() || !result.last().range.sharesMemoryWith(area) ? nullptr : &result.last();
            const qint64 gapChars =
                open ? qint64(entry.item.word - open->range.word - open->range.words) * GapWordChars : 0;
            if (open && end - open->range.word <= limit && gapChars <= newReadChars) {
                open->range.words = std::max(open->range.words, end - open->range.word);
                open->parts.append(Part{entry.place, entry.item.word - open->range.word});
                continue;
            }
            result.append(Span{entry.item, {Part{entry.place, 0}}});
        }
    }
    return result;
}
