#ifndef WIRETIME_H
#define WIRETIME_H

#include "tools/hostlink/itemargument.h"
#include "tools/hostlink/linesettings.h"

#include <QList>

// What a read or a write of the items puts on the line, reckoned from the
// commands the plugin's plan sends for them and the longest answers those
// get: characters both ways, and the time they take at the line's speed.
// Turnaround, set-up and the line's own markers are left out: this is the
// least the call waits, which a slow line makes long. Items the plugin
// refuses before sending cost nothing.
class WireTime
{
public:
    static int readCharacters(const LineSettings &line, const QList<ItemArgument> &items);
    static int writeCharacters(const LineSettings &line, const QList<ItemArgument> &items);
    // Those characters' time at the line's baud rate and format.
    static qint64 ms(const LineSettings &line, int characters);
};

#endif // WIRETIME_H
