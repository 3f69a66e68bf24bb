#include "tools/hostlink/writtenvalue.h"

#include "addressing/datatypes.h"
#include "protocol/hostlinkmanager.h"
#include "systemerror/systemerror.h"

namespace {

// A write command is "@", the unit's two digits, the header's two letters and
// the first word's four digits, then the data words in the order a read
// answer carries them, then the FCS's two digits and "*\r"; a read answer
// is the same up to the header, then the end code's two digits and the data.
const int writeDataStart = 1 + 2 + 2 + CommandHandler::wordDigits;
const int frameTail = 2 + 2;
const char answerHead[] = "@00RD00";

} // namespace

QString WrittenValue::of(const ItemArgument &item)
{
    // A bit is written as the 0 or 1 given, into the word the PLC answered.
    if (item.dataType == Bool)
        return item.value;
    HostlinkManager manager;
    QByteArray frame = item.value.toUtf8();
    if (manager.mkWriteCmd(0, item.address, &frame, item.dataType) != Ok)
        return QString();
    QByteArray answer = QByteArray(answerHead) + frame.mid(writeDataStart, frame.size() - writeDataStart - frameTail);
    answer += manager.handler.getHexFCS(answer) + "*\r";
    if (manager.getDataFromRespone(&answer) != QLatin1String("00"))
        return QString();
    const QString type = QString::number(item.dataType);
    if (item.dataType != Ascii)
        return manager.formatResponse(answer, type, item.address);
    // A read of an ascii item takes one word, two characters; a text of
    // several words is each word as a read of it shows it, first word first.
    QString text;
    for (int word = 0; word * CommandHandler::wordDigits < answer.size(); ++word)
        text += manager.formatResponseAt(answer, word, type, item.address);
    return text;
}
