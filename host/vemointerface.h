#ifndef VEMOINTERFACE_H
#define VEMOINTERFACE_H

#include "host/hostrecords.h"

#include <QtPlugin>

// What the host asks of every device-driver plugin. Each operation returns 1
// for success and 0 for a call that had to end early.
class VemoInterface
{
public:
    virtual ~VemoInterface() {}

    virtual int init() = 0;
    virtual int readData(LogList *list) = 0;
    virtual int getEventData(LogList *list) = 0;
    virtual int logCallback(LogList *list) = 0;
    virtual int writeData(LogList *list) = 0;
    virtual int stopPlugin() = 0;
};

#define VemoInterface_iid "vemo.VemoInterface/1.0.7"

Q_DECLARE_INTERFACE(VemoInterface, VemoInterface_iid)

#endif // VEMOINTERFACE_H
