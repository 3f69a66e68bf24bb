// Any bytes as the answer to a read of any data type: the decoder must never
// read past the answer, must always give a two-character end code, must never
// take a frame with a wrong FCS for a good one, and the data words it leaves
// must render as the data-type table says.
//
// Input: one flag byte, then the answer. Flag bit 0 seals the answer with its
// correct FCS and terminator, so that the fuzzer reaches the good-answer paths
// without having to guess checksums; bits 1 to 5 give the bit number of the
// Bool item.

#include "protocol/hostlinkmanager.h"
#include "tests/fuzz/oracle.h"

#include <cstddef>
#include <cstdint>

namespace {

// The terminator, the FCS (oracle.h) and the end codes below are the
// oracle's own copies, on purpose: CommandHandler's are what is checked.
const QString frameEnd = QStringLiteral("*\r");

bool fcsMatches(const QString &frame)
{
    if (frame.size() < 4 || !frame.endsWith(frameEnd))
        return false;
    const int fcsAt = frame.size() - 4;
    return frame.mid(fcsAt, 2) == oracle::fcsText(frame.left(fcsAt));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const int flags = data[0];
    QByteArray frame(reinterpret_cast<const char *>(data + 1), int(size - 1));
    if (flags & 1)
        frame += oracle::fcsText(QString::fromUtf8(frame)).toLatin1() + "*\r";
    const int bit = (flags >> 1) & 0x1F;
    const QString address = QStringLiteral("D100.%1").arg(bit);

    HostlinkManager manager;
    QByteArray answer = frame;
    const QString endCode = manager.getDataFromRespone(&answer);
    oracle::context() = QStringLiteral("end=") + endCode + QStringLiteral(" answer=") + QString::fromUtf8(answer);
    FUZZ_CHECK(endCode.size() == 2);

    // Qt reads a byte array as text only up to its first zero byte, the
    // decoder may read all of it; a frame with a zero byte may pass as either.
    const QString texts[] = {QString::fromUtf8(frame), QString::fromUtf8(frame.constData(), frame.size())};
    bool anyFcsRight = false;
    bool goodAnswerMatches = false;
    for (const QString &text : texts) {
        if (!fcsMatches(text))
            continue;
        anyFcsRight = true;
        // Start, unit, header, end code, FCS and terminator: eleven characters.
        // Noise before the start character could cancel out of the FCS and
        // shift the fields; no field holds '@' but the message of a status
        // answer, after its eleven characters of start, unit, "MS", end code
        // and status, so a good frame has one before that.
        const bool status = text.size() > 11 && text.mid(3, 2) == QLatin1String("MS");
        const QString fields = status ? text.left(11) : text;
        goodAnswerMatches = goodAnswerMatches
            || (text.size() >= 11 && text.mid(5, 2) == QLatin1String("00") && fields.count(QLatin1Char('@')) == 1
                && text.startsWith(QLatin1Char('@'))
                && answer == oracle::reversedGroups(text.mid(7, text.size() - 11)).toUtf8());
    }
    if (!anyFcsRight) {
        FUZZ_CHECK(endCode == QLatin1String("13"));
        FUZZ_CHECK(answer == frame);
    }
    if (endCode == QLatin1String("00"))
        FUZZ_CHECK(goodAnswerMatches);

    // The rendering is checked on whatever the decoder left, good answer or
    // not, so that the formatter meets every kind of data text.
    for (int dataType = 0; dataType <= 20; ++dataType) {
        oracle::context() = QStringLiteral("type=%1 data=%2").arg(dataType).arg(QString::fromUtf8(answer));
        const QString value = manager.formatResponse(answer, QString::number(dataType), address);
        const QByteArray expected =
            dataType == 0 ? oracle::bitRendering(answer, bit) : oracle::rendering(answer, dataType);
        oracle::context() += QStringLiteral(" got=") + value + QStringLiteral(" expected=") + QString::fromUtf8(expected);
        FUZZ_CHECK(value == QString::fromUtf8(expected));
    }
    // A type text is read as plain digits once: "00" is the bit item of
    // "0", and a text that names no type leaves the data alone.
    FUZZ_CHECK(manager.formatResponse(answer, QStringLiteral("00"), address) == QString::fromUtf8(oracle::bitRendering(answer, bit)));
    FUZZ_CHECK(manager.formatResponse(answer, QStringLiteral(" 1"), address) == QString::fromUtf8(answer));
    return 0;
}
