#include "tools/hostlink/demo.h"

#include "addressing/userdefinedfieldshandler.h"
#include "tools/hostlink/console.h"
#include "tools/hostlink/devicecall.h"
#include "tools/hostlink/exitstatus.h"
#include "tools/hostlink/plcline.h"
#include "tools/hostlink/resultprinter.h"

namespace {

const char *const demoItems[] = {
    "DM100:int16=-42", "DM102:real=3.14159", "DM104:int32=-100000", "DM110:dword=123456",
    "DM120:ascii=OK",  "DM130:bcd16=1234",    "DM140:lreal=-2.5",   "HR5.3:bool=1",
};

// Bits 0 and 8 of HR5 are set beforehand: writing bit 3 must leave them be.
const quint16 presetBits = 0x0101;
const char presetItem[] = "HR5:word";

// Sets the word where the plugin will look for the item: at the canonical
// address the driver's own address check makes of it, e.g. "H0005".
void setPresetWord(SimulatedPlc *plc, const ItemArgument &item)
{
    QString canonical = item.address;
    UserDefinedFieldsHandler().checkAddressFormat(&canonical);
    plc->setWord(canonical.at(0).toLatin1(), canonical.mid(1).toInt(), presetBits);
}

int compare(const CallResult &written, const CallResult &readBack)
{
    int status = ExitOk;
    for (int i = 0; i < written.items.size() && i < readBack.items.size(); ++i) {
        const CallResult::Item &out = written.items[i];
        const CallResult::Item &in = readBack.items[i];
        if (out.state == CallResult::Done && in.state == CallResult::Done && in.value != out.value) {
            Console::complain(
                QStringLiteral("demo: %1 read back '%2', written '%3'").arg(in.label, in.value, out.value));
            status = ExitItemFailed;
        }
    }
    return status;
}

} // namespace

int Demo::run(PluginClient &plugin)
{
    LineSettings settings;
    settings.simulate = true;
    PlcLine line;
    const QString problem = line.open(settings);
    if (!problem.isEmpty()) {
        Console::complain(problem);
        return ExitNoSimulatorLine;
    }

    QList<ItemArgument> writes;
    QList<ItemArgument> reads;
    for (const char *text : demoItems) {
        ItemArgument item;
        item.parse(QLatin1String(text), ItemArgument::ToWrite);
        writes.append(item);
        item.value.clear();
        reads.append(item);
    }
    ItemArgument preset;
    preset.parse(QLatin1String(presetItem), ItemArgument::ToRead);
    reads.append(preset);
    setPresetWord(line.simulated(), preset);

    Console::out(QStringLiteral("Simulated PLC on %1, unit %2; HR5 holds 0x%3 before the writes.\n\nWritten:\n")
                     .arg(line.port())
                     .arg(settings.unit)
                     .arg(presetBits, 4, 16, QLatin1Char('0')));
    const CallResult written = DeviceCall(settings, line.port(), writes).write(plugin);
    Console::out(ResultPrinter::table(written) + QStringLiteral("\nRead back:\n"));
    const CallResult readBack = DeviceCall(settings, line.port(), reads).read(plugin);
    Console::out(ResultPrinter::table(readBack));
    return qMax(qMax(written.exitStatus(), readBack.exitStatus()), compare(written, readBack));
}
