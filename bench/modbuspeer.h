#ifndef MODBUSPEER_H
#define MODBUSPEER_H

#include "tests/support/pseudoterminal.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <thread>

#include <modbus/modbus.h>

// A libmodbus RTU slave on the master side of a pseudo-terminal, serving
// 10000 holding registers from a thread; a libmodbus RTU master opens
// devicePath() as its serial port. The peer a user would otherwise pick for
// a serial PLC master, measured on the same kind of line as our own driver.
class ModbusPeer
{
public:
    static const int slaveId = 1;
    static const int registerCount = 10000;

    ModbusPeer();
    ~ModbusPeer();
    ModbusPeer(const ModbusPeer &) = delete;
    ModbusPeer &operator=(const ModbusPeer &) = delete;

    bool start();
    void stop();
    QString devicePath() const { return line.terminalPath(); }
    QString errorText() const { return error; }

    // Only while no master is talking to the slave.
    uint16_t reg(int address) const;
    void setRegister(int address, uint16_t value);

    // Puts the line back to a speed no master asks for, so that the next
    // master's set-up changes something: this kernel refuses a tcsetattr
    // on a pty that changes nothing it can apply.
    void resetSpeed();

private:
    void serve();

    // The slave talks through the master side; the terminal side, held open
    // too, is the line whose speed resetSpeed puts back.
    PseudoTerminal line;
    QString error;
    modbus_t *server = nullptr;
    modbus_mapping_t *mapping = nullptr;
    std::thread thread;
    std::atomic<bool> stopping{false};
};

// A libmodbus RTU master for one run on the peer's line: connects, serves the
// registers one exchange each, closes. Each returns false on the first error.
bool modbusReadEach(ModbusPeer &peer, int first, int count, uint16_t *values);
bool modbusWriteEach(ModbusPeer &peer, int first, int count, const uint16_t *values);
// Read-modify-write of one bit per register: two exchanges per register, as
// a Host Link bit item takes.
bool modbusSetBitEach(ModbusPeer &peer, int first, int count, const int *bits, const int *bitValues);

#endif // MODBUSPEER_H
