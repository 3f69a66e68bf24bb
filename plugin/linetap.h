#ifndef LINETAP_H
#define LINETAP_H

#include "serial/transporttap.h"

#include <QtPlugin>

// The plugin object's face for a program that shows what its lines move
// (hostlink --trace): the host needs none of it, and without a tap the
// lines are as they always are. A tap set here is told of every line the
// object opens from then on, on the thread of each call, until another or
// none is set; it must outlive the calls it is set for. A program reaches
// it through the object's interfaces, since the plugin exports no symbol
// of its own.
class LineTapInterface
{
public:
    virtual ~LineTapInterface() = default;
    virtual void setLineTap(TransportTap *tap) = 0;
};

#define LineTapInterface_iid "omronhostlink.LineTap/1.0"
Q_DECLARE_INTERFACE(LineTapInterface, LineTapInterface_iid)

#endif // LINETAP_H
