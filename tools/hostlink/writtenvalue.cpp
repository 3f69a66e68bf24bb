#include "tools/hostlink/writtenvalue.h"

#include "addressing/datatypes.h"
#include "protocol/hostlinkmanager.h"
#include "systemerror/systemerror.h"

QString WrittenValue::of(const ItemArgument &item)
{
    // A bit is written as the 0 or 1 given, into the word the PLC answered.
    if (item.dataType == Bool)
        return item.value;
    HostlinkManager manager;
    QByteArray frame = item.value.toUtf8();
    if (manager.mkWriteCmd(0, item.address, &frame, item.dataType) != Ok)
        return QString();
    // The words as a read answer of them leaves them: the word of the
    // highest address first.
    const QByteArray answer = HostlinkManager::reversedWords(HostlinkManager::writtenWords(frame));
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
