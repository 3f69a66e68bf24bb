#ifndef FAILEDCALL_H
#define FAILEDCALL_H

#include <QString>

// "open: No such file or directory": the system call that failed and the
// system's message for errno as it stands.
QString failedCall(const char *call);

#endif // FAILEDCALL_H
