#ifndef EXITSTATUS_H
#define EXITSTATUS_H

// What the program tells its caller. 64, 69 and 71 are the sysexits.h values
// that scripts already know, 130 and 143 the shell's for SIGINT and SIGTERM.
enum ExitStatus {
    ExitOk = 0,               // every item succeeded
    ExitItemFailed = 1,       // some item has an error text or got no value
    ExitDeviceFailed = 2,     // the device has an error text: the line is unusable or the PLC did not answer
    ExitUsage = 64,           // the command line is wrong
    ExitNoPlugin = 69,        // the plugin file is missing or is no Host Link plugin
    ExitNoSimulatorLine = 71, // the simulated PLC could not get its line: a pseudo-terminal, or its TCP port
    ExitInterrupted = 128     // plus the signal's number, as a shell reports a program it stopped:
                              // SIGINT, SIGTERM or SIGHUP came before the last item
};

#endif // EXITSTATUS_H
