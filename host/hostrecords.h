#ifndef HOSTRECORDS_H
#define HOSTRECORDS_H

#include "host/databasecolumnstructure.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QVector>

// The records the host hands its plugins. Plain values: the host builds them,
// a plugin reads its configuration from them and writes results back in place.
// Field order and types are the host's; a plugin copies the fields it does
// not use without reading them.

typedef QMap<QString, QString> PropertyMap;

struct Mapping {
    qint32 id = 0;
    qint32 itemId = 0;
    qint32 targetId = 0;
    qint32 targetItemId = 0;
    qint32 direction = 0;
    qint32 mode = 0;
    qint32 offset = 0;
    qint32 factor = 0;
    qint32 priority = 0;
    qint32 status = 0;
    QString name;
    QString expression;
    PropertyMap properties;
    bool enabled = false;
    bool inverted = false;
    bool onChange = false;
    bool onTime = false;
    bool logged = false;
    qint32 interval = 0;
    qint64 lastRun = 0;
};

struct FileInstancePlugin {
    qint32 id = 0;
    QString name;
    QString path;
    qint32 deviceId = 0;
    QString format;
    PropertyMap properties;
};

struct ItemInstancePlugin {
    qint32 id = 0;
    QString uuid;
    QString name;
    QString description;
    QString unit;
    bool enabled = false;
    qint32 deviceId = 0;
    qint32 pollInterval = 0;
    bool logged = false;
    QString group;
    qint32 accessMode = 0;
    bool alarm = false;
    qint32 alarmLow = 0;
    qint32 alarmHigh = 0;
    qint32 deadband = 0;
    QString format;
    qint32 precision = 0;
    QVector<QString> tags;
    qint32 reserved1 = 0;
    qint32 reserved2 = 0;
    qint32 reserved3 = 0;
    qint32 reserved4 = 0;
    qint32 reserved5 = 0;
    qint32 reserved6 = 0;
    QString lastError;
    PropertyMap properties;
    QList<Mapping> mappings;
};

struct DeviceInstancePlugin {
    qint32 id = 0;
    QString uuid;
    QString name;
    QString description;
    qint32 pluginId = 0;
    bool enabled = false;
    qint32 pollInterval = 0;
    qint32 retries = 0;
    QString slaveId;
    qint32 status = 0;
    QString lastError;
    bool connected = false;
    bool simulated = false;
    PropertyMap properties;
    QList<ItemInstancePlugin> items;
    QList<FileInstancePlugin> files;

    void setLastError(QString text) { lastError = text; }
};

struct PluginInstancePlugin {
    qint32 id = 0;
    QString name;
    QString version;
    QString description;
    QString author;
    QString library;
    qint32 interfaceVersion = 0;
    bool enabled = false;
    QList<DatabaseColumnStructure> columns1;
    QList<DatabaseColumnStructure> columns2;
    QList<DatabaseColumnStructure> columns3;
    QList<DatabaseColumnStructure> columns4;
    QList<DatabaseColumnStructure> columns5;
    QList<DatabaseColumnStructure> columns6;
    QList<DatabaseColumnStructure> columns7;
    QList<DatabaseColumnStructure> columns8;
    QList<DeviceInstancePlugin> devices;
    QList<ItemInstancePlugin> items;
    QList<FileInstancePlugin> files;
    qint32 status = 0;
};

// One item to read or write, with its value under "value".
struct DataItem {
    PropertyMap values;
    QDateTime timestamp;
    ItemInstancePlugin item;
    PluginInstancePlugin pluginInstance;
    ItemInstancePlugin sourceItem;
    DeviceInstancePlugin sourceDevice;
    qint32 quality = 0;
    qint16 flags = 0;
    qint32 sequence = 0;
    qint64 age = 0;
};

// The work of one read or write call: one device and its items.
struct LogList {
    DeviceInstancePlugin device;
    PluginInstancePlugin pluginInstance;
    QList<DataItem> items;
};

#endif // HOSTRECORDS_H
