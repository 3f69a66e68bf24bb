#include "tools/hostlink/wiretime.h"

#include "addressing/datatypes.h"
#include "plugin/readplan.h"
#include "plugin/writeplan.h"
#include "protocol/hostlinkmanager.h"
#include "serial/transport.h"
#include "systemerror/systemerror.h"

#include <QVector>

namespace {

// A read of words words: its command, then the answer's frames, each but
// the last asked for with the delimiter.
int readChars(const HostlinkManager &protocol, int unit, const PlcItem &range)
{
    int chars = protocol.readCommand(unit, range).size();
    int left = range.words;
    for (bool first = true; first || left > 0; first = false) {
        const int words = qMin(left, first ? int(HostlinkManager::FirstFrameWords)
                                           : int(HostlinkManager::LaterFrameWords));
        left -= words;
        chars += HostlinkManager::frameChars(words, first, left == 0);
        if (left > 0)
            chars += CommandHandler::delimiterChars;
    }
    return chars;
}

int writeChars(const HostlinkManager &protocol, int unit, const PlcItem &first, const QByteArray &words)
{
    const QByteArray command = protocol.writeCommand(unit, first, words);
    return command.size() + protocol.handler.answerLength(command);
}

struct Typed {
    int typed;
    PlcItem plc;
};

QVector<Typed> typedForWrite(const HostlinkManager &protocol, int unit, const QList<ItemArgument> &items)
{
    QVector<Typed> typed;
    for (const ItemArgument &item : items) {
        Typed one{InvalidBoolean, PlcItem()};
        if (item.dataType != Bool)
            one.typed = protocol.describeWrite(unit, item.address, item.value, item.dataType, &one.plc);
        else if (item.value == QLatin1String("0") || item.value == QLatin1String("1"))
            one.typed = protocol.describeBit(unit, item.address, item.value.toInt(), &one.plc);
        typed.append(one);
    }
    return typed;
}

// Bits are written by a read of their word and a write of it; bits that
// give all sixteen a value need no read.
int bitsChars(const HostlinkManager &protocol, int unit, const QVector<Typed> &typed, const QVector<int> &places)
{
    quint32 given = 0;
    for (int place : places) {
        if (typed.at(place).typed != Ok)
            return 0;
        given |= 1u << typed.at(place).plc.bit;
    }
    PlcItem word = typed.at(places.first()).plc;
    word.words = 1;
    const int read = given == 0xFFFFu ? 0 : readChars(protocol, unit, word);
    return read + writeChars(protocol, unit, word, QByteArrayLiteral("0000"));
}

} // namespace

int WireTime::readCharacters(const LineSettings &line, const QList<ItemArgument> &items)
{
    const HostlinkManager protocol;
    const int blockWords = line.number(DeviceSettings::ReadBlockWords);
    ReadPlan plan;
    int chars = 0;
    for (int place = 0; place < items.size(); ++place) {
        PlcItem plc;
        const ItemArgument &item = items.at(place);
        if (item.dataType == NotRead || protocol.describeRead(line.unit, item.address, item.dataType, &plc) != Ok)
            continue;
        if (blockWords > 1)
            plan.add(place, plc);
        else
            chars += readChars(protocol, line.unit, plc);
    }
    for (const ReadPlan::Span &span : plan.spans(blockWords, ReadPlan::NewReadChars))
        chars += readChars(protocol, line.unit, span.range);
    return chars;
}

int WireTime::writeCharacters(const LineSettings &line, const QList<ItemArgument> &items)
{
    const HostlinkManager protocol;
    const int blockWords = line.number(DeviceSettings::WriteBlockWords);
    const QVector<Typed> typed = typedForWrite(protocol, line.unit, items);
    WritePlan plan;
    for (int place = 0; place < typed.size(); ++place) {
        if (blockWords == 1 || typed.at(place).typed != Ok)
            plan.addAlone(place);
        else if (items.at(place).dataType == Bool)
            plan.addBit(place, typed.at(place).plc);
        else
            plan.addWords(place, typed.at(place).plc);
    }
    int chars = 0;
    for (const WritePlan::Run &run : plan.runs(blockWords)) {
        const int first = run.places.first();
        if (items.at(first).dataType == Bool) {
            chars += bitsChars(protocol, line.unit, typed, run.places);
            continue;
        }
        if (typed.at(first).typed != Ok)
            continue;
        QByteArray words;
        for (int place : run.places)
            words += typed.at(place).plc.encoded;
        chars += writeChars(protocol, line.unit, typed.at(first).plc, words);
    }
    return chars;
}

qint64 WireTime::ms(const LineSettings &line, int characters)
{
    const qint64 charNs = Transport::characterNs(line.baud(), line.dataBits(), line.parityLetter() != 'N',
                                                 line.stopBits());
    return (qint64(characters) * charNs + 500000) / 1000000;
}
