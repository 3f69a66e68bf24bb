#ifndef USERDEFINEDFIELDSHANDLER_H
#define USERDEFINEDFIELDSHANDLER_H

#include "addressing/plcitem.h"

#include <QList>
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
        // The bank of an address in the banked form (E2_100); noBank for
        // any other.
        qint32 bankNo;
    };

    // The bank of an address in an area without banks.
    static constexpr int noBank = PlcItem::noBank;

    UserDefinedFieldsHandler();

    // Returns a SystemError: Ok, AreaNameTooLong, AreaDesignatorTooLong or
    // AreaAlreadyStored. The new name's commands carry the header of the
    // areas that already share its designator, or else the designator; it
    // has no banks.
    int addArea(QString name, QString designator);
    // 0: invalid (text untouched); 1: bit form; 2: word form (bit above 15).
    // A valid text is rewritten in place to its canonical form, e.g. "D0100",
    // or for an area of banks the bank in two hex digits too, "E02_0100".
    int checkAddressFormat(QString *address);
    // 1 when the value text fits the data type, 0 otherwise.
    int checkDataType(QString valueText, int dataType);
    // Returns a SystemError: Ok, DataInvalid (value check judged first) or AddressInvalid,
    // also for an item whose words (itemWords) would run past word 9999. The
    // protocol's read and write commands judge their items here.
    int validateAddressAndData(QString *address, QString valueText, int dataType, int expected);
    // The same judgement, with the same result, of texts that stay as they
    // are; on Ok *item holds the area, word and bit the address names, the
    // type and the words of its command. Changes no member, so that calls
    // may share one handler.
    int describeItem(const QString &address, const QString &valueText, int dataType, int expected,
                     PlcItem *item) const;
    // The entry of the first area whose canonical addresses are formed like
    // this canonical text (its designator and four digits, or for an area of
    // banks its designator, two upper-case hex digits, "_" and four digits);
    // -1 for any other text.
    int areaOfCanonical(const QString &canonical) const;

    dataValue value;
    // The memory-area table, one entry per name users give an area, in
    // registration order: the name, the designator its canonical addresses
    // start with, and the letter the PLC's commands for it carry after "R"
    // or "W" (J for AR, C for timers and counters), and for an area of banks
    // (EM) its highest bank, noBank for any other. Entry i of each list
    // belongs to entry i of the others.
    QStringList areaNames;
    QStringList areaDesignators;
    QStringList areaHeaders;
    QList<int> areaHighestBanks;
    memoryAddress address;

private:
    // 0, 1 or 2 as checkAddressFormat gives it, of a parsed text whose
    // area is entry area of the table.
    int formOf(const memoryAddress &parsed, int area) const;
    // The canonical text of a parsed address whose form is not 0.
    QString canonicalOf(const memoryAddress &parsed, int area) const;
    int highestBankOf(int area) const
    {
        return area >= 0 && area < areaHighestBanks.size() ? areaHighestBanks.at(area) : noBank;
    }
    static int fitsCheck(const dataValue &classes, int dataType);
    // The judgement of validateAddressAndData into the records given, and
    // on Ok into *item unless it is null; *form is the address's form and
    // *area its area's entry, whatever the result.
    int judge(const QString &address, const QString &valueText, int dataType, int expected,
              memoryAddress *parsed, dataValue *classes, int *form, int *area, PlcItem *item) const;
};

#endif // USERDEFINEDFIELDSHANDLER_H
