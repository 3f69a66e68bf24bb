// A plugin of the driver's class name that serves some other interface.

#include <QObject>
#include <QtPlugin>

class Hostlink : public QObject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "example.OtherInterface/1.0")
};

#include "wrong_interface.moc"
