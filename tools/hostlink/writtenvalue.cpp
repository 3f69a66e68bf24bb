#include "tools/hostlink/writtenvalue.h"

#include "addressing/datatypes.h"
#include "protocol/hostlinkmanager.h"
#include "systemerror/systemerror.h"

QString WrittenValue::of(const ItemArgument &item)
{
    // A bit is written as the 0 or 1 given, into the word the PLC answered.
    if (item.dataType == Bool)
        return item.value;
    const HostlinkManager manager;
    PlcItem written;
    if (manager.describeWrite(0, item.address, item.value, item.dataType, &written) != Ok)
        return QString();
    // The words as a read answer of them leaves them: the word of the
    // highest address first.
    const QByteArray answer = HostlinkManager::reversedWords(written.encoded);
    if (item.dataType != Ascii)
        return manager.valueOf(written, answer);
    // A read of an ascii item takes one word, two characters; a text of
    // several words is each word as a read of it shows it, first word first.
    QString text;
    for (int word = 0; word < written.words; ++word)
        text += manager.valueOf(written, answer, word);
    return text;
}
