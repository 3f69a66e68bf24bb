// A plugin of the driver's interface and class name that fails every call
// with the device text in the file its port names, as the driver fails a
// call: the items stay without a value, the device keeps the text. The
// program's advice for each text can so be shown, whatever texts the driver
// itself gives today.

#include "host/vemointerface.h"

#include <QFile>
#include <QObject>
#include <QtPlugin>

class Hostlink : public QObject, public VemoInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VemoInterface_iid)
    Q_INTERFACES(VemoInterface)

public:
    int init() override { return 1; }
    int readData(LogList *list) override { return fail(list); }
    int getEventData(LogList *) override { return 1; }
    int logCallback(LogList *) override { return 1; }
    int writeData(LogList *list) override { return fail(list); }
    int stopPlugin() override { return 1; }

private:
    static int fail(LogList *list)
    {
        QFile text(list->device.properties.value(QStringLiteral("serial_port")));
        if (text.open(QIODevice::ReadOnly))
            list->device.setLastError(QString::fromUtf8(text.readAll()));
        return 0;
    }
};

#include "failing_plugin.moc"
