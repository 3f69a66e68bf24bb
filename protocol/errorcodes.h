#ifndef ERRORCODES_H
#define ERRORCODES_H

#include "systemerror/systemerror.h"

#include <QMap>
#include <QString>

// The messages of the driver's SystemError codes and of the PLC's end codes.
class ErrorCodes
{
public:
    ErrorCodes();

    // The message of a two-character end code; empty for a code not in the table.
    QString getPlcError(QString code);
    // The message of a SystemError; "Unknown error" outside 0 to 15.
    QString getSystemError(int code) const;

    QMap<QString, QString> plcErrors;
};

#endif // ERRORCODES_H
