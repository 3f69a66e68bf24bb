#ifndef PLCLINE_H
#define PLCLINE_H

#include "tools/hostlink/linesettings.h"
#include "tools/simulatedplc.h"

#include <QString>

#include <memory>

// The serial line a command talks over: the user's port as given, or the
// device path of a simulated PLC that lives as long as this object.
class PlcLine
{
public:
    // Empty on success, else why the simulated PLC could not start. With
    // paceCommands, the PLC takes each command at the paceBaud rate, as it
    // sends its answers.
    QString open(const LineSettings &settings, int paceBaud = 0, int answerBaud = 0, bool paceCommands = false);
    QString port() const { return path; }
    // The simulated PLC, or nullptr on a real port.
    SimulatedPlc *simulated() const { return plc.get(); }

private:
    std::unique_ptr<SimulatedPlc> plc;
    QString path;
};

#endif // PLCLINE_H
