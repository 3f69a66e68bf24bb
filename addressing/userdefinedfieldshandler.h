#ifndef USERDEFINEDFIELDSHANDLER_H
#define USERDEFINEDFIELDSHANDLER_H

#include <QString>
#include <QStringList>

// Checks the texts a user configures: item addresses against the PLC's
// memory-area table, and value texts against the item's data type.
class UserDefinedFieldsHandler
{
public:
    // Classification of the last value text checked.
    struct dataValue {
        dataValue();
        void init(QString valueText);

        QString text;
        bool isBoolean;
        bool isUnsigned;
        bool isSigned;
        bool isReal;
        bool isHex;
        bool isText;
    };

    // The last address text parsed, valid or not.
    struct memoryAddress {
        memoryAddress();
        void init(QString *text);

        qint32 wordNo;
        QString area;
        QString addressPart;
        qint32 bitNo;
    };

    UserDefinedFieldsHandler();

    // Returns a SystemError: Ok, AreaNameTooLong, AreaDesignatorTooLong or AreaAlreadyStored.
    int addArea(QString name, QString designator);
    // 0: invalid (text untouched); 1: bit form; 2: word form (bit above 15).
    // A valid text is rewritten in place to its canonical form, e.g. "D0100".
    int checkAddressFormat(QString *address);
    // 1 when the value text fits the data type, 0 otherwise.
    int checkDataType(QString valueText, int dataType);
    // Returns a SystemError: Ok, DataInvalid (value check judged first) or AddressInvalid.
    int validateAddressAndData(QString *address, QString valueText, int dataType, int expected);

    dataValue value;
    QStringList areaNames;
    QStringList areaDesignators;
    memoryAddress address;
};

#endif // USERDEFINEDFIELDSHANDLER_H
