#include "serial/uucplock.h"

QString UucpLock::defaultFolder()
{
    return QStringLiteral(HOSTLINK_LOCK_DIR);
}
