#include "plugin/statevalues.h"

#include "addressing/datatypes.h"
#include "addressing/stateitems.h"
#include "protocol/servicecommands.h"
#include "systemerror/systemerror.h"

namespace {

// Every text a state item's value or write may get.
const QString WriteRefusedText = QStringLiteral(
    "System: %1 is read only: the PLC's state and the line's counts are never written, and nothing was sent");
const QString NoNumberText = QStringLiteral("System: %1 is a text, not a number: read it as Ascii (data type 17)");
const QString TooLargeText =
    QStringLiteral("System: %1 is %2, which the type %3 cannot hold: read it as a wider type, or as Ascii (data type 17)");
const QString NoModeText = QStringLiteral(
    "System: %1: the status word %2 that the PLC answered names no mode (bits 9-8 are 01); its manual tells what it means");
const QString ClockModelText =
    QStringLiteral("System: %1 is read from the clock words A351 to A353 of CS/CJ PLCs; this unit answered model %2 "
                   "(%3): read its clock by the addresses its manual gives");
const QString ClockWordsText = QStringLiteral(
    "System: %1: the clock words hold %2, which is no date: set the PLC's clock, and check its battery");

// The clock words from A351 on: seconds and minutes, hour and day, month and year.
const char ClockAddress[] = "A351";
const int ClockFirstWord = 351;
const int ClockWords = 3;
const int Century = 2000;

// A byte of two BCD digits in the clock words, in the order the text shows
// them ("YYYY-MM-DD hh:mm:ss"), with what goes before it.
struct ClockField {
    int word;  // after A351
    int shift; // 8: the high byte
    int lowest;
    int highest;
    const char *before;
};

const ClockField clockFields[] = {
    {2, 8, 0, 99, ""},  {2, 0, 1, 12, "-"}, {1, 8, 1, 31, "-"},
    {1, 0, 0, 23, " "}, {0, 8, 0, 59, ":"}, {0, 0, 0, 59, ":"},
};

// The counts by their items, as the plugin object keeps them for each unit.
struct CountField {
    ItemKind kind;
    quint64 LineCounters::*count;
};

const CountField countFields[] = {
    {ItemKind::Answers, &LineCounters::answers}, {ItemKind::Timeouts, &LineCounters::timeouts},
    {ItemKind::FcsErrors, &LineCounters::fcsErrors}, {ItemKind::Retries, &LineCounters::retries},
    {ItemKind::Skipped, &LineCounters::skipped},
};

// The answer times are kept in microseconds and shown in whole milliseconds.
const qint64 UsPerMs = 1000;

// Two BCD digits; -1 when either is no decimal digit.
int bcdByte(uint byte)
{
    const uint high = byte >> 4;
    const uint low = byte & 0xF;
    return high > 9 || low > 9 ? -1 : int(high * 10 + low);
}

// The clock as the text shows it; empty when a byte holds no BCD value in
// its field's range, which no clock that runs shows.
QString clockText(const uint (&words)[ClockWords])
{
    QString text;
    for (const ClockField &field : clockFields) {
        const int value = bcdByte((words[field.word] >> field.shift) & 0xFF);
        if (value < field.lowest || value > field.highest)
            return QString();
        const int shown = &field == clockFields ? Century + value : value;
        text += QLatin1String(field.before) + QString::number(shown).rightJustified(2, QLatin1Char('0'));
    }
    return text;
}

} // namespace

StateValues::StateValues(CycleCall &call) : call(call)
{
}

StateValues::Value StateValues::numberValue(quint64 number)
{
    return {QString::number(number), number, QString()};
}

QString StateValues::writeRefusal(const QString &address)
{
    return WriteRefusedText.arg(StateItems::nameOf(StateItems::kindOf(address)));
}

StateValues::Outcome StateValues::read(const CallItem &item, DataItem &record)
{
    // Known before anything is sent: nothing is asked for a value that
    // cannot be shown.
    if (item.dataType != Ascii && !StateItems::hasNumber(item.plc.kind)) {
        fail(item, NoNumberText.arg(StateItems::nameOf(item.plc.kind)), record.item);
        return Outcome::Next;
    }
    Value value;
    const Outcome outcome = valueOf(item, record.item, &value);
    if (outcome != Outcome::Next)
        return outcome;
    store(item, value, record);
    return Outcome::Next;
}

StateValues::Outcome StateValues::valueOf(const CallItem &item, ItemInstancePlugin &config, Value *value)
{
    const ItemKind kind = item.plc.kind;
    const QString name = StateItems::nameOf(kind);
    if (StateItems::isCount(kind)) {
        *value = countOf(kind);
        return Outcome::Next;
    }
    if (kind == ItemKind::Clock)
        return readClock(name, config, value);

    Answer *answer = &status;
    Outcome outcome = Outcome::Next;
    QByteArray code;
    switch (kind) {
    case ItemKind::Model:
        outcome = askModel(config, &code);
        answer = &model;
        break;
    case ItemKind::Errors:
        outcome = ask(ServiceCommands::ErrorRead, ServiceCommands::ReadWithoutClearing, &errors, config);
        answer = &errors;
        break;
    default:
        outcome = ask(ServiceCommands::StatusRead, "", &status, config);
        break;
    }
    if (outcome != Outcome::Next)
        return outcome;
    if (answer->endCode != CommandHandler::normalCompletion()) {
        value->error = call.protocol.errorToString(answer->endCode);
        return Outcome::Next;
    }
    *value = fromAnswer(kind, name, answer->data);
    return Outcome::Next;
}

// Asked once in a call: later items of the call take the same answer.
StateValues::Outcome StateValues::ask(const char *header, const char *parameter, Answer *answer,
                                      ItemInstancePlugin &config)
{
    if (answer->asked)
        return Outcome::Next;
    const QByteArray command = call.protocol.handler.encodeService(call.unit, header, parameter);
    QByteArray words;
    QString endCode;
    const Exchange sent = call.line.exchange(command, "Sending service command:", &words, &endCode);
    if (!HostlinkLine::answered(sent))
        return call.stopAfter(sent, Outcome::StopTimeout, config);
    answer->asked = true;
    answer->endCode = endCode;
    if (endCode == CommandHandler::normalCompletion())
        answer->data = ServiceCommands::dataOf(call.line.lastFrame());
    return Outcome::Next;
}

// The model the port's state keeps for the unit, asked for when it has none.
StateValues::Outcome StateValues::askModel(ItemInstancePlugin &config, QByteArray *code)
{
    if (!model.asked && !call.line.modelCode().isEmpty()) {
        model.asked = true;
        model.endCode = CommandHandler::normalCompletion();
        model.data = call.line.modelCode();
    }
    const Outcome outcome = ask(ServiceCommands::ModelRead, "", &model, config);
    if (outcome != Outcome::Next || model.endCode != CommandHandler::normalCompletion())
        return outcome;
    *code = ServiceCommands::modelCode(model.data);
    call.line.rememberModel(*code);
    return Outcome::Next;
}

// The clock words are read on CS/CJ alone: other PLCs keep their clocks
// elsewhere, or have none.
StateValues::Outcome StateValues::readClock(const QString &name, ItemInstancePlugin &config, Value *value)
{
    QByteArray code;
    const Outcome outcome = askModel(config, &code);
    if (outcome != Outcome::Next)
        return outcome;
    if (model.endCode != CommandHandler::normalCompletion()) {
        value->error = call.protocol.errorToString(model.endCode);
        return Outcome::Next;
    }
    if (code != ServiceCommands::CsCjModel) {
        value->error = ClockModelText.arg(name, QString::fromLatin1(code), ServiceCommands::modelName(code));
        return Outcome::Next;
    }

    PlcItem clock;
    call.protocol.describeRead(call.unit, QLatin1String(ClockAddress), Word, &clock);
    clock.words = ClockWords;
    QByteArray data;
    QString endCode;
    const Exchange sent =
        call.line.exchange(call.protocol.readCommand(call.unit, clock), "Sending read command:", &data, &endCode);
    if (!HostlinkLine::answered(sent))
        return call.stopAfter(sent, Outcome::StopTimeout, config);
    if (endCode != CommandHandler::normalCompletion()) {
        value->error = call.protocol.errorToString(endCode);
        return Outcome::Next;
    }
    const QByteArray lowestFirst = HostlinkManager::reversedWords(data);
    uint words[ClockWords];
    QStringList shown;
    for (int i = 0; i < ClockWords; ++i) {
        const QByteArray word = lowestFirst.mid(i * CommandHandler::wordDigits, CommandHandler::wordDigits);
        words[i] = word.toUInt(nullptr, 16);
        shown.append(QStringLiteral("A%1 %2").arg(ClockFirstWord + i).arg(QString::fromLatin1(word)));
    }
    value->text = clockText(words);
    if (value->text.isEmpty())
        value->error = ClockWordsText.arg(name, shown.join(QStringLiteral(", ")));
    return Outcome::Next;
}

StateValues::Value StateValues::countOf(ItemKind kind) const
{
    const LineCounters counts = call.line.countsBefore();
    for (const CountField &field : countFields) {
        if (field.kind == kind)
            return numberValue(counts.*field.count);
    }
    const qint64 us = kind == ItemKind::LastMs ? counts.lastAnswerUs : counts.longestAnswerUs;
    return numberValue(quint64((qMax<qint64>(us, 0) + UsPerMs / 2) / UsPerMs));
}

StateValues::Value StateValues::fromAnswer(ItemKind kind, const QString &name, const QByteArray &data) const
{
    Value value;
    if (kind == ItemKind::Mode) {
        const int bits = ServiceCommands::modeBits(data);
        const int number = ServiceCommands::modeNumber(bits);
        if (number < 0) {
            value.error = NoModeText.arg(name, QString::fromLatin1(data.left(4)));
            return value;
        }
        value = numberValue(quint64(number));
        value.text = ServiceCommands::modeName(bits);
    } else if (kind == ItemKind::Message) {
        value.text = QString::fromLatin1(ServiceCommands::message(data));
    } else if (kind == ItemKind::Model) {
        value.text = ServiceCommands::modelName(ServiceCommands::modelCode(data));
    } else if (kind == ItemKind::Errors) {
        const QByteArray words = ServiceCommands::errorWords(data).toUpper();
        value = numberValue(words.toULongLong(nullptr, 16));
        value.text = QString::fromLatin1(words);
    }
    return value;
}

void StateValues::store(const CallItem &item, const Value &value, DataItem &record)
{
    if (!value.error.isEmpty()) {
        fail(item, value.error, record.item);
        return;
    }
    if (item.dataType == Ascii) {
        record.values[CycleCall::ValueKey] = value.text;
        return;
    }
    const QString name = StateItems::nameOf(item.plc.kind);
    QString text;
    if (call.protocol.numberText(value.number, item.dataType, &text) != Ok) {
        const QString type = QString::fromLatin1(dataTypeInfo(item.dataType).displayText);
        fail(item, TooLargeText.arg(name).arg(value.number).arg(type), record.item);
    } else {
        record.values[CycleCall::ValueKey] = text;
    }
}

void StateValues::fail(const CallItem &item, const QString &text, ItemInstancePlugin &config)
{
    call.log(QStringLiteral("Error reading ") + item.address + QStringLiteral(" Res: ") + text);
    config.lastError = text;
}
