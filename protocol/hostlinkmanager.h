#ifndef HOSTLINKMANAGER_H
#define HOSTLINKMANAGER_H

#include "addressing/dataformater.h"
#include "addressing/plcitem.h"
#include "addressing/userdefinedfieldshandler.h"
#include "addressing/valueorder.h"
#include "protocol/commandhandler.h"
#include "protocol/errorcodes.h"

#include <QByteArray>
#include <QString>

// The protocol as the read and write cycles see it: commands for items,
// answers to value texts, codes to error texts.
// composeCmd, the mk...Cmd commands and the address services keep the last
// frame and the last parse between steps, so calls of them on one manager
// must not overlap; the typed forms (describeRead and the rest) change nothing.
class HostlinkManager
{
public:
    HostlinkManager();

    QByteArray composeCmd(int unit, QString address, int words, QByteArray *data, int kind);
    // The commands return a SystemError; the frame in *buffer may be sent only on Ok.
    // A unit outside 0 to 99 gives AddressInvalid. mkWriteCmd gives DataInvalid
    // for a type without encoding and for Ascii text outside Latin-1, and
    // TypeSizeExceeded for a value its type cannot hold. mkWriteBitCmd changes
    // *data only on Ok; it gives DataInvalid when *data holds no hex word.
    int mkReadCmd(int unit, QString address, QByteArray *command, int dataType);
    int mkWriteCmd(int unit, QString address, QByteArray *data, int dataType);
    int mkWriteBitCmd(int unit, QString address, QByteArray *data, int bitValue);

    // The same judgements of an item, with the same results, made once per
    // call and kept in a PlcItem (filled on Ok) that the cycles plan, frame
    // and format by. They change no member, so the manager's records of
    // the last item never carry over from one item to the next.
    // An address of the PLC's state or the line's counts (StateItems) gives
    // an item of that kind and no words, read by the cycles' own means; a
    // write or a bit of one gives AddressInvalid, with item->kind set.
    int describeRead(int unit, const QString &address, int dataType, PlcItem *item) const;
    // item->encoded gets the words the write's frame carries, in the
    // device's order.
    int describeWrite(int unit, const QString &address, const QString &value, int dataType, PlcItem *item,
                      const ValueOrder &order = ValueOrder()) const;
    int describeBit(int unit, const QString &address, int bitValue, PlcItem *item) const;
    // A read of item.words words, and a write of words (four hex digits
    // each, as the frame carries them), from item's first word on.
    QByteArray readCommand(int unit, const PlcItem &item) const;
    QByteArray writeCommand(int unit, const PlcItem &item, const QByteArray &words) const;
    // The bit of a bit item set or cleared in *word (four hex digits);
    // DataInvalid, and *word unchanged, when it holds no hex word.
    static int setBitOf(const PlcItem &item, int bitValue, QByteArray *word);
    // The value of item, whose first word lies offset words after the
    // first word of a read answered with data (all the words asked, as
    // getDataFromRespone leaves them), its words kept in the device's order.
    QString valueOf(const PlcItem &item, const QByteArray &data, int offset = 0,
                    const ValueOrder &order = ValueOrder()) const;
    // A number that no memory word holds (a count, a mode) as the type shows
    // a value of its own: Ok and *text; TypeSizeExceeded when the type
    // cannot hold it, or a real type not exactly; DataInvalid for a type
    // without a size, and for Ascii, whose items show texts.
    int numberText(quint64 number, int dataType, QString *text) const;

    int rangeCheck(QString value, unsigned long long number);

    int getBitNoFromAddress(QString address);
    QString intAddfromBitAdd(QString address);
    QString getDatatype(QString dataType) const;
    void addAddress(QString name, QString designator);

    // The answer's end code ("13" for a frame that fails its check);
    // on "00" *answer holds the data words.
    QString getDataFromRespone(QByteArray *answer);
    // What a frame received after command is to that command.
    enum class AnswerKind { Answer, Damaged, NotTheAnswer };
    // Answer: *frame and *endCode as getDataFromRespone leaves them. Damaged
    // (fails its check): end code "13", *frame as it came. NotTheAnswer (a
    // sound frame, but from another unit, for another header or with the
    // wrong data): neither is changed.
    AnswerKind takeAnswer(const QByteArray &command, QByteArray *frame, QString *endCode);
    // The same with frame and data apart: on Answer *data gets what *frame
    // would hold, and is changed only then; frame may be *data.
    AnswerKind takeAnswer(const QByteArray &command, const QByteArray &frame, QByteArray *data, QString *endCode);
    // A read of more words than FirstFrameWords is answered in frames: the
    // first with the header, end code and FirstFrameWords words, each later
    // one with up to LaterFrameWords words of data alone, each with the FCS
    // of its own text. Every frame but the last ends in the delimiter, a
    // CR alone; the last in "*\r".
    static const int FirstFrameWords = 30;
    static const int LaterFrameWords = 31;
    // The characters of such a frame with that many words.
    static int frameChars(int words, bool first, bool last);
    // Whether frame is that frame of the answer to command, with words
    // words: Answer, and *data gets them as the frame carries them, lowest
    // address first; Damaged when it fails its check; else NotTheAnswer.
    AnswerKind takeFrame(const QByteArray &command, const QByteArray &frame, int words, bool first, bool last,
                         QByteArray *data);
    // Words of four digits in the other order: frames carry the word of
    // the lowest address first, the driver reads data as one number, the
    // highest first (as getDataFromRespone leaves it).
    static QByteArray reversedWords(const QByteArray &words);
    QString formatResponse(QByteArray data, QString dataType, QString address);
    QString errorToString(int code);
    QString errorToString(QString endCode);

    CommandHandler handler;
    DataFormater formatter;
    ErrorCodes codes;
    QByteArray commandBuffer;
    UserDefinedFieldsHandler fieldsHandler;

private:
    // Whether the address names a state item; *item is then one of its kind.
    static bool describeState(const QString &address, int dataType, PlcItem *item);
    // The judgement of an item to read; *address becomes canonical when valid.
    int checkRead(int unit, QString *address, int dataType);
    QString wireAddress(const QString &canonical) const;
    // Frames of a canonical address, into commandBuffer and returned.
    QByteArray readFrame(int unit, const QString &address, int words);
    QByteArray writeFrame(int unit, const QString &address, const QByteArray &words);
    // mkWriteBitCmd's judgement of the bit, through the records; on Ok the
    // bit is set in *word and *address is the canonical address of its word.
    int setBit(int unit, QString *address, QByteArray *word, int bitValue);
    // The value text of an item's words; a Bool item's is that of bit bitNo.
    QString valueText(const QByteArray &words, int dataType, int bitNo) const;
};

#endif // HOSTLINKMANAGER_H
