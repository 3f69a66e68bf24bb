#include "plugin/lineregistry.h"

void LineCounters::add(const LineCounters &other)
{
    exchanges += other.exchanges;
    answers += other.answers;
    timeouts += other.timeouts;
    fcsErrors += other.fcsErrors;
    misfits += other.misfits;
    echoes += other.echoes;
    noiseBytes += other.noiseBytes;
    unasked += other.unasked;
    retries += other.retries;
    markers += other.markers;
    skipped += other.skipped;
    longestAnswerUs = qMax(longestAnswerUs, other.longestAnswerUs);
    if (other.answers > 0)
        lastAnswerUs = other.lastAnswerUs;
}

// Echoes and markers are the line's way of working, not trouble.
bool LineCounters::hadTrouble() const
{
    return timeouts + fcsErrors + misfits + noiseBytes + unasked + retries + skipped > 0;
}

LineRegistry::PortState LineRegistry::take(const PortId &port)
{
    std::lock_guard<std::mutex> hold(mutex);
    const auto found = ports.find(port.device);
    if (found == ports.end() || found->second.bornNs != port.bornNs)
        return PortState();
    return found->second.state;
}

void LineRegistry::give(const PortId &port, const PortState &state)
{
    std::lock_guard<std::mutex> hold(mutex);
    ports[port.device] = Entry{port.bornNs, state};
}

QList<LineRegistry::UnitCounters> LineRegistry::counters()
{
    std::lock_guard<std::mutex> hold(mutex);
    QList<UnitCounters> all;
    for (const auto &entry : ports) {
        const PortState &port = entry.second.state;
        for (auto unit = port.units.cbegin(); unit != port.units.cend(); ++unit)
            all.append(UnitCounters{port.name, unit.key(), unit.value().counters});
    }
    return all;
}
