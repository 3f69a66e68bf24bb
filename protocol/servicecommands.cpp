#include "protocol/servicecommands.h"

#include "protocol/commandhandler.h"

namespace {

// Model codes as the makers' command references give them.
struct ModelRow {
    const char *code;
    const char *name;
};

const ModelRow models[] = {
    {"01", "C250"},
    {"02", "C500"},
    {"03", "C120/C50"},
    {"09", "C250F"},
    {"0A", "C500F"},
    {"0B", "C120F"},
    {"0E", "C2000"},
    {"10", "C1000H"},
    {"11", "C2000H/CQM1/CPM1 (also CPM2A, CPM2C, SRM1)"},
    {"12", "C20H/C28H/C40H, C200H, C200HS, C200HX/HG/HE"},
    {"20", "CV500"},
    {"21", "CV1000"},
    {"22", "CV2000"},
    {"30", "CS/CJ"},
    {"40", "CVM1-CPU01"},
    {"41", "CVM1-CPU11"},
    {"42", "CVM1-CPU21"},
};

// The modes by bits 9-8 of the status, and the numbers the set-mode
// command SC gives the same modes.
struct ModeRow {
    const char *name;
    int setModeNumber;
};

const ModeRow modes[] = {{"PROGRAM", 0}, {nullptr, -1}, {"RUN", 3}, {"MONITOR", 2}};

const int DataAt = CommandHandler::headerEnd + CommandHandler::endCodeDigits;
const int TrailerChars = CommandHandler::fcsDigits + CommandHandler::terminatorChars;
const int ModelDigits = 2;
const int StatusDigits = 4;
const int MessageChars = 16;
const int ModeShift = 8;
const int ErrorDigits = 8;

} // namespace

QByteArray ServiceCommands::dataOf(const QByteArray &frame)
{
    return frame.mid(DataAt, frame.size() - DataAt - TrailerChars);
}

QByteArray ServiceCommands::modelCode(const QByteArray &data)
{
    return data.size() >= ModelDigits ? data.left(ModelDigits) : QByteArray();
}

QString ServiceCommands::modelName(const QByteArray &code)
{
    for (const ModelRow &row : models) {
        if (code == row.code)
            return QLatin1String(row.name);
    }
    return QString::fromLatin1(code);
}

int ServiceCommands::modeBits(const QByteArray &data)
{
    bool ok = false;
    const int word = data.left(StatusDigits).toInt(&ok, 16);
    return ok && data.size() >= StatusDigits ? (word >> ModeShift) & 3 : -1;
}

QByteArray ServiceCommands::message(const QByteArray &data)
{
    return data.mid(StatusDigits, MessageChars).trimmed();
}

QString ServiceCommands::modeName(int bits)
{
    if (bits < 0 || bits > 3)
        return QString();
    if (modes[bits].name)
        return QLatin1String(modes[bits].name);
    return QStringLiteral("unknown (bits %1%2)").arg(bits >> 1).arg(bits & 1);
}

int ServiceCommands::modeNumber(int bits)
{
    return bits < 0 || bits > 3 ? -1 : modes[bits].setModeNumber;
}

QByteArray ServiceCommands::errorWords(const QByteArray &data)
{
    return data.left(ErrorDigits);
}
