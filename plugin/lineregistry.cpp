#include "plugin/lineregistry.h"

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
