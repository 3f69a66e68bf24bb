#include "bench/modbuspeer.h"

#include <termios.h>

namespace {

const int baud = 9600;
const char parity = 'N';
const int dataBits = 8;
const int stopBits = 1;
// Long enough for any answer on a loaded machine, short enough that a lost
// one shows as a failed run rather than as a hang.
const uint32_t responseTimeoutSec = 1;
// How often the serving thread looks whether it should stop.
const uint32_t idlePollUsec = 200000;

// RAII for one master's session on the line.
class Master
{
public:
    explicit Master(ModbusPeer &peer)
    {
        peer.resetSpeed();
        ctx = modbus_new_rtu(peer.devicePath().toLocal8Bit().constData(), baud, parity, dataBits, stopBits);
        if (!ctx)
            return;
        modbus_set_slave(ctx, ModbusPeer::slaveId);
        modbus_set_response_timeout(ctx, responseTimeoutSec, 0);
        connected = modbus_connect(ctx) == 0;
    }
    ~Master()
    {
        if (!ctx)
            return;
        if (connected)
            modbus_close(ctx);
        modbus_free(ctx);
    }
    Master(const Master &) = delete;
    Master &operator=(const Master &) = delete;

    modbus_t *ctx = nullptr;
    bool connected = false;
};

} // namespace

ModbusPeer::ModbusPeer() = default;

ModbusPeer::~ModbusPeer()
{
    stop();
}

bool ModbusPeer::start()
{
    if (!line.open(PseudoTerminal::Raw)) {
        error = line.errorText();
        return false;
    }

    mapping = modbus_mapping_new(0, 0, registerCount, 0);
    // The device name is never opened: the slave talks through the pty's
    // master descriptor, handed over as its socket.
    server = modbus_new_rtu(devicePath().toLocal8Bit().constData(), baud, parity, dataBits, stopBits);
    if (!mapping || !server) {
        error = QStringLiteral("libmodbus: could not create the slave");
        return false;
    }
    modbus_set_slave(server, slaveId);
    modbus_set_socket(server, line.masterFd());
    modbus_set_indication_timeout(server, 0, idlePollUsec);
    stopping = false;
    thread = std::thread(&ModbusPeer::serve, this);
    return true;
}

void ModbusPeer::stop()
{
    if (thread.joinable()) {
        stopping = true;
        thread.join();
    }
    if (server) {
        // modbus_close would restore line settings it never saved; the
        // descriptor is ours and closed below.
        modbus_free(server);
        server = nullptr;
    }
    if (mapping) {
        modbus_mapping_free(mapping);
        mapping = nullptr;
    }
    line.close();
}

void ModbusPeer::serve()
{
    uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH];
    while (!stopping) {
        const int length = modbus_receive(server, query);
        if (length > 0)
            modbus_reply(server, query, length, mapping);
    }
}

uint16_t ModbusPeer::reg(int address) const
{
    return mapping->tab_registers[address];
}

void ModbusPeer::setRegister(int address, uint16_t value)
{
    mapping->tab_registers[address] = value;
}

void ModbusPeer::resetSpeed()
{
    termios settings;
    if (tcgetattr(line.terminalFd(), &settings) != 0 || cfgetospeed(&settings) == B50)
        return;
    cfsetspeed(&settings, B50);
    tcsetattr(line.terminalFd(), TCSANOW, &settings);
}

bool modbusReadEach(ModbusPeer &peer, int first, int count, uint16_t *values)
{
    Master master(peer);
    if (!master.connected)
        return false;
    for (int i = 0; i < count; ++i) {
        if (modbus_read_registers(master.ctx, first + i, 1, values + i) != 1)
            return false;
    }
    return true;
}

bool modbusWriteEach(ModbusPeer &peer, int first, int count, const uint16_t *values)
{
    Master master(peer);
    if (!master.connected)
        return false;
    for (int i = 0; i < count; ++i) {
        if (modbus_write_register(master.ctx, first + i, values[i]) != 1)
            return false;
    }
    return true;
}

bool modbusSetBitEach(ModbusPeer &peer, int first, int count, const int *bits, const int *bitValues)
{
    Master master(peer);
    if (!master.connected)
        return false;
    for (int i = 0; i < count; ++i) {
        uint16_t word = 0;
        if (modbus_read_registers(master.ctx, first + i, 1, &word) != 1)
            return false;
        const uint16_t mask = uint16_t(1u << bits[i]);
        word = bitValues[i] ? uint16_t(word | mask) : uint16_t(word & ~mask);
        if (modbus_write_register(master.ctx, first + i, word) != 1)
            return false;
    }
    return true;
}
