#ifndef COMMANDHANDLER_H
#define COMMANDHANDLER_H

#include <QByteArray>
#include <QList>
#include <QString>

// Builds Host Link command frames and strips answer frames; knows nothing of
// memory areas or data types. Frames are bytes throughout: a frame's
// characters are its bytes when they are all ASCII, as every frame a PLC
// sends or takes is; any other frame is read as UTF-8.
class CommandHandler
{
public:
    // The kinds of command encodeCommand builds, and the hex digits of one
    // PLC word in a frame's data.
    static constexpr int readKind = 0;
    static constexpr int writeKind = 1;
    static constexpr int wordDigits = 4;
    // The hex digits of an EM bank, where an area command carries one.
    static constexpr int bankDigits = 2;
    // The upper-case hex digit of the low four bits: frames carry no other.
    static char hexDigit(int nibble);

    // The frame rules, kept here alone: whatever builds, cuts or judges a
    // frame asks for them. A frame is the start character, the unit's two
    // digits and the header's two characters; then a command's parameters,
    // or an answer's end code and data; then the FCS's two digits and the
    // terminator. Each frame of a longer answer but the last ends with the
    // delimiter instead, and the delimiter alone asks for the next frame.
    static constexpr char startCharacter = '@';
    static constexpr char terminator[] = "*\r";
    static constexpr char delimiter[] = "\r";
    static constexpr int terminatorChars = int(sizeof terminator) - 1;
    static constexpr int delimiterChars = int(sizeof delimiter) - 1;
    static constexpr int unitDigits = 2;
    static constexpr int headerDigits = 2;
    // Where a command's parameters, or an answer's end code, begin.
    static constexpr int headerEnd = 1 + unitDigits + headerDigits;
    static constexpr int endCodeDigits = 2;
    static constexpr int fcsDigits = 2;
    // The characters of the command encodeService builds with a text of
    // textChars characters.
    static constexpr int serviceChars(int textChars) { return headerEnd + textChars + fcsDigits + terminatorChars; }
    // The end code of normal completion.
    static QString normalCompletion();
    // The PLC's end code for a command that reached it with a wrong FCS. A
    // frame that reaches the driver damaged is shown with it too, so that
    // the cycles report both alike.
    static QString fcsError();
    // Whether endCode is that one: asked of every answer taken.
    static bool isFcsError(const QString &endCode);
    // Whether a frame is the PLC's answer to a header it does not know:
    // "IC" where the header stands (and no end code after it).
    static bool isUnknownHeaderAnswer(const QByteArray &frame);

    // Whether every byte is ASCII, as the bytes of a frame a PLC sends or
    // takes are: its characters are then its bytes.
    static bool isAsciiFrame(const QByteArray &bytes);

    CommandHandler();

    // kind 0 (read): *text holds the word count in decimal; kind 1 (write):
    // *text holds the data words as hex, the word of the highest address
    // first. Builds the whole frame into *frame; always returns Ok.
    int encodeCommand(int unit, QString address, int kind, QByteArray *text, QByteArray *frame);
    // The same frames from their parts as numbers and bytes.
    void encodeRead(int unit, const QString &address, int words, QByteArray *frame) const;
    void encodeWrite(int unit, const QString &address, const QByteArray &data, QByteArray *frame) const;
    // The frames of an area's header letter and a first word, 0 to 9999;
    // in an area of banks (EM) the bank goes before the word in two hex
    // digits, and a bank below 0 puts none there. A write takes its words
    // as the frame carries them (carriedWords).
    void encodeAreaRead(int unit, const QString &header, int bank, int word, int words, QByteArray *frame) const;
    void encodeAreaWrite(int unit, const QString &header, int bank, int word, const QByteArray &carried,
                         QByteArray *frame) const;
    // Data words, the word of the highest address first, as a write frame
    // carries them: the word at the beginning address first, upper case.
    static QByteArray carriedWords(const QByteArray &data);
    // The characters of the frame encodeAreaWrite builds for a unit of
    // two digits with carriedChars characters of words.
    static int areaWriteChars(const QString &header, int bank, int carriedChars);
    // A command of the unit's own with its two-letter header and a text as
    // it stands: "TS" (test: the text comes back), "MM" (model), "MS" (status),
    // "MF" (error read).
    QByteArray encodeService(int unit, const char *header, const QByteArray &text = QByteArray()) const;
    // Ok: *endCode gets the end code and *answer the data words, highest
    // address first; the "IC" answer to an unknown header gives end code
    // "16" and leaves *answer as it came. ChecksumInvalid (also for a frame
    // without terminator or too short for its fields): neither is changed.
    int decodeResponse(QByteArray *answer, QString *endCode) const;
    // The same with frame and data apart: on Ok *data gets what *answer
    // would hold (the frame itself for "IC"); frame may be *data.
    int decodeResponse(const QByteArray &frame, QByteArray *data, QString *endCode) const;
    // Whether a frame that passed decodeResponse is the answer to command:
    // the same unit and header (or the PLC's "IC" to a header it does not
    // know) and, for a read answered "00", four hex digits for every word
    // asked; for a model or status read answered "00", the model's two
    // digits or the status's four and a message of 16 characters or none;
    // for an error read answered "00", the two words' eight digits;
    // any other answer carries no data.
    bool answersCommand(const QByteArray &command, const QByteArray &answer) const;
    // The characters of the longest answer that fits command: what its wire
    // time is reckoned by.
    int answerLength(const QByteArray &command) const;
    // Whether the bytes from at to their end are a frame that passes its
    // check: the start character, a unit of two digits, the FCS over all of
    // it, then "*\r" or the delimiter.
    bool sealedFrom(const QByteArray &bytes, int at) const;
    // Where the frame in bytes that arrived begins: at the first start
    // character from which they pass their check (a status message may
    // hold one), else at the last, since noise before a frame may hold one
    // too; -1 when there is none.
    int frameStartIn(const QByteArray &bytes) const;
    // The FCS of a text: the XOR of the Latin-1 codes of its characters (a
    // character without one counts as '?'), as two upper-case hex digits.
    QString getHexFCS(QString text) const;
    // The same of a frame's characters as they are read from its bytes, as
    // bytes: what frames are sealed and checked with.
    QByteArray hexFcsOf(const QByteArray &frame) const;

    // Set by the constructor from the frame rules above; nothing changes them.
    char frameStart;
    QString frameEnd;
    // The direction letter of each kind of command, by kind: "R" and "W".
    QList<QString> commandLetters;
};

#endif // COMMANDHANDLER_H
