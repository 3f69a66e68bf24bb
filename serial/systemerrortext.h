#ifndef SYSTEMERRORTEXT_H
#define SYSTEMERRORTEXT_H

#include <QString>

// The system's message for an errno value, in the locale's language.
QString systemMessage(int error);
// "Error 13 from open: Permission denied", or with what the call was made
// on: "Error 13 from link to /run/lock/LCK..ttyS0: Permission denied".
QString systemErrorText(int error, const char *call, const QString &where = QString());

#endif // SYSTEMERRORTEXT_H
