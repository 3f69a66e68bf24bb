#include "tools/hostlink/pluginclient.h"

#include "host/hostmonitor.h"
#include "plugin/linestatistics.h"
#include "plugin/linetap.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonObject>

namespace {

const char pluginFile[] = "libOmronHostlink.so";
const char pluginClass[] = "Hostlink";
// How the plugin logs a frame that it drops, before the frame as it came.
const QString discardedLine = QStringLiteral("Discarded a frame that is not the answer: ");

} // namespace

PluginClient::PluginClient()
{
    HostMonitor::setLogSink([this](HostMonitor::Level, const QString &text) { log(text); });
}

PluginClient::~PluginClient()
{
    HostMonitor::setLogSink(nullptr);
}

QStringList PluginClient::defaultPaths()
{
    const QString dir = QCoreApplication::applicationDirPath();
    return {dir + QStringLiteral("/../lib/") + QLatin1String(pluginFile),
            dir + QStringLiteral("/../lib/omronhostlink/") + QLatin1String(pluginFile)};
}

QString PluginClient::load(const QString &path)
{
    if (!path.isEmpty())
        return check(path);
    const QStringList candidates = defaultPaths();
    for (const QString &candidate : candidates) {
        if (QFileInfo::exists(candidate))
            return check(QFileInfo(candidate).canonicalFilePath());
    }
    return QStringLiteral("no plugin found at %1 (give --plugin PATH)")
        .arg(candidates.join(QStringLiteral(" or ")));
}

// The host's loader asks the metadata first, so a file that is some other
// plugin is turned away before any of its code runs.
QString PluginClient::check(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return QStringLiteral("no plugin at %1").arg(path);
    // The loader looks for a relative name in the library paths, not where
    // the user stands.
    loader.setFileName(QFileInfo(path).absoluteFilePath());
    const QJsonObject metaData = loader.metaData();
    if (metaData.isEmpty())
        return QStringLiteral("%1 is no Qt plugin: %2").arg(path, loader.errorString());
    const QString iid = metaData.value(QStringLiteral("IID")).toString();
    const QString className = metaData.value(QStringLiteral("className")).toString();
    if (iid != QLatin1String(VemoInterface_iid) || className != QLatin1String(pluginClass)) {
        return QStringLiteral("%1 is no Host Link plugin: it is class '%2' for interface '%3', not '%4' for '%5'")
            .arg(path, className, iid, QLatin1String(pluginClass), QLatin1String(VemoInterface_iid));
    }
    QObject *instance = loader.instance();
    if (!instance)
        return QStringLiteral("cannot load %1: %2").arg(path, loader.errorString());
    plugin = qobject_cast<VemoInterface *>(instance);
    if (!plugin)
        return QStringLiteral("%1 does not implement the host's plugin interface").arg(path);
    plugin->init();
    return QString();
}

int PluginClient::readData(LogList *list)
{
    return plugin ? plugin->readData(list) : 0;
}

int PluginClient::writeData(LogList *list)
{
    return plugin ? plugin->writeData(list) : 0;
}

QList<LineRegistry::UnitCounters> PluginClient::lineStatistics()
{
    auto *statistics = qobject_cast<LineStatisticsInterface *>(loader.instance());
    return statistics ? statistics->lineStatistics() : QList<LineRegistry::UnitCounters>();
}

QString PluginClient::setLineTap(TransportTap *tap)
{
    auto *tapped = qobject_cast<LineTapInterface *>(loader.instance());
    if (!tapped)
        return QStringLiteral("%1 has no tap on its lines: a plugin of this program's own build has one")
            .arg(loader.fileName());
    tapped->setLineTap(tap);
    return QString();
}

void PluginClient::printLog(std::function<void(const QString &)> to)
{
    const std::lock_guard<std::mutex> lock(logged);
    printer = std::move(to);
}

void PluginClient::keepDiscardedFrames(bool on)
{
    const std::lock_guard<std::mutex> lock(logged);
    keepDiscarded = on;
    discarded.clear();
}

QList<QByteArray> PluginClient::takeDiscardedFrames()
{
    const std::lock_guard<std::mutex> lock(logged);
    QList<QByteArray> frames;
    frames.swap(discarded);
    return frames;
}

void PluginClient::log(const QString &text)
{
    const std::lock_guard<std::mutex> lock(logged);
    if (printer)
        printer(text);
    if (keepDiscarded && text.startsWith(discardedLine))
        discarded.append(text.mid(discardedLine.size()).toUtf8());
}
