#ifndef EXITSTATUS_H
#define EXITSTATUS_H

// What the program tells its caller. 64, 69 and 71 are the sysexits.h values
// that scripts already know.
enum ExitStatus {
    ExitOk = 0,           // every item succeeded
    ExitItemFailed = 1,   // some item has an error text or got no value
    ExitDeviceFailed = 2, // the device has an error text: the line is unusable or the PLC did not answer
    ExitUsage = 64,       // the command line is wrong
    ExitNoPlugin = 69,    // the plugin file is missing or is no Host Link plugin
    ExitNoPty = 71        // the simulated PLC could not get a pseudo-terminal
};

#endif // EXITSTATUS_H
