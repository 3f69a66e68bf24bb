#include "tools/failedcall.h"

#include <cerrno>
#include <cstring>

QString failedCall(const char *call)
{
    return QString::fromLatin1(call) + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(errno));
}
