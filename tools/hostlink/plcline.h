#ifndef PLCLINE_H
#define PLCLINE_H

#include "tools/hostlink/linesettings.h"
#include "tools/hostlink/simulatoroptions.h"
#include "tools/simulatedplc.h"

#include <QString>

#include <memory>

// The serial line a command talks over: the user's port as given, or the
// device path of a simulated PLC that lives as long as this object (its
// socket://127.0.0.1:PORT when it listens on TCP).
class PlcLine
{
public:
    // Empty on success, else why the simulated PLC could not start.
    QString open(const LineSettings &settings, const SimulatorOptions &simulator = SimulatorOptions());
    QString port() const { return path; }
    // The simulated PLC, or nullptr on a real port.
    SimulatedPlc *simulated() const { return plc.get(); }

private:
    std::unique_ptr<SimulatedPlc> plc;
    QString path;
};

#endif // PLCLINE_H
