// A plugin of the driver's interface and class name that answers no item
// and adds, for each call, one line to the file its port names: the unit
// and the device's properties as the call handed them, as a JSON object.
// What the program tells the driver can so be read back whole.

#include "host/vemointerface.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QtPlugin>

class Hostlink : public QObject, public VemoInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VemoInterface_iid)
    Q_INTERFACES(VemoInterface)

public:
    int init() override { return 1; }
    int readData(LogList *list) override { return record(list); }
    int getEventData(LogList *) override { return 1; }
    int logCallback(LogList *) override { return 1; }
    int writeData(LogList *list) override { return record(list); }
    int stopPlugin() override { return 1; }

private:
    static int record(LogList *list)
    {
        const PropertyMap &properties = list->device.properties;
        QJsonObject device;
        for (auto each = properties.begin(); each != properties.end(); ++each)
            device.insert(each.key(), each.value());
        const QJsonObject call = {{QStringLiteral("unit"), list->device.slaveId},
                                  {QStringLiteral("properties"), device}};
        QFile file(properties.value(QStringLiteral("serial_port")));
        if (!file.open(QIODevice::Append))
            return 0;
        file.write(QJsonDocument(call).toJson(QJsonDocument::Compact) + '\n');
        return 1;
    }
};

#include "recording_plugin.moc"
