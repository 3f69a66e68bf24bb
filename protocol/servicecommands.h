#ifndef SERVICECOMMANDS_H
#define SERVICECOMMANDS_H

#include <QByteArray>
#include <QString>

// What the service commands ask for and what their answers carry: the model
// read (MM), the status read (MS) and the error read (MF). Their data are no
// PLC words in the order of a read answer, so they are taken from the frame
// as it came. CommandHandler has judged the frame by then: its length, and
// the digits of an error read.
class ServiceCommands
{
public:
    static constexpr char ModelRead[] = "MM";
    static constexpr char StatusRead[] = "MS";
    static constexpr char ErrorRead[] = "MF";
    // The error read's parameter that leaves the errors as they are ("01"
    // would clear them).
    static constexpr char ReadWithoutClearing[] = "00";
    // The model code of the CS/CJ series.
    static constexpr char CsCjModel[] = "30";

    // The data of an answer frame: after its end code, up to its FCS.
    static QByteArray dataOf(const QByteArray &frame);

    // MM: the two characters of the model code; empty when there are fewer.
    static QByteArray modelCode(const QByteArray &data);
    // "CS/CJ" for "30"; a code the makers' references do not list is its digits.
    static QString modelName(const QByteArray &code);

    // MS: bits 9-8 of the status, 0 to 3; -1 without four hex digits.
    static int modeBits(const QByteArray &data);
    // The FAL/FALS message without its filling blanks; empty when the PLC has none.
    static QByteArray message(const QByteArray &data);
    // "PROGRAM", "RUN", "MONITOR", or for the combination no PLC reports,
    // "unknown (bits 01)"; empty outside 0 to 3.
    static QString modeName(int bits);
    // The mode as the set-mode command SC numbers it: 0 PROGRAM, 2 MONITOR,
    // 3 RUN; -1 for bits that name no mode.
    static int modeNumber(int bits);

    // MF: the two error words as they came, the first word first.
    static QByteArray errorWords(const QByteArray &data);
};

#endif // SERVICECOMMANDS_H
