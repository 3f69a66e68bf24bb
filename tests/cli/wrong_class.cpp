// A plugin that claims the host's interface but is not the Host Link driver.

#include <QObject>
#include <QtPlugin>

class Impostor : public QObject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "vemo.VemoInterface/1.0.7")
};

#include "wrong_class.moc"
