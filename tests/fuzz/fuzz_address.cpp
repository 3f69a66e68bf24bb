// Any text as an item address: the check must accept exactly the addresses
// of the area table with words 0 to 9999, rewrite them to their canonical
// form, leave the others untouched, and a canonical form must parse again to
// itself. The read command built from the address must carry that canonical
// form, with its area's header letter in place of the designator (and an EM
// bank without the "_" that separates it from the word). A read of several
// words is built only when its last word is 9999 at most.

#include "protocol/hostlinkmanager.h"
#include "tests/fuzz/oracle.h"

#include <cstddef>
#include <cstdint>

namespace {

void checkAgainstPatterns(const QString &text)
{
    oracle::context() = QStringLiteral("address=") + text;
    const oracle::patterns::Address expected = oracle::patterns::checkAddress(text);
    UserDefinedFieldsHandler handler;
    QString address = text;
    FUZZ_CHECK(handler.checkAddressFormat(&address) == expected.form);
    FUZZ_CHECK(address == expected.after);
    FUZZ_CHECK(handler.address.area == expected.area);
    FUZZ_CHECK(handler.address.wordNo == expected.word);
    FUZZ_CHECK(handler.address.bitNo == expected.bit);
}

// The read of an item of every size: refused as a bad address when its
// words would run past the area's end, else asking for exactly its words.
void checkReadSizes(const QString &text, const oracle::Address &expected)
{
    const struct {
        int dataType;
        int words;
    } sizes[] = {{0, 1}, {2, 2}, {3, 4}, {10, 2}, {11, 4}, {17, 1}};
    HostlinkManager manager;
    for (const auto &size : sizes) {
        oracle::context() = QStringLiteral("address=%1 type=%2").arg(text).arg(size.dataType);
        const bool fits = oracle::wordsFit(expected, size.words) && (size.dataType != 0 || expected.bit <= 15);
        QByteArray command;
        FUZZ_CHECK(manager.mkReadCmd(0, text, &command, size.dataType) == (fits ? 0 : 13));
        PlcItem item;
        FUZZ_CHECK(manager.describeRead(0, text, size.dataType, &item) == (fits ? 0 : 13));
        if (fits)
            FUZZ_CHECK(manager.readCommand(0, item) == command);
        const QByteArray count = QByteArray::number(size.words).rightJustified(4, '0');
        if (fits)
            FUZZ_CHECK(command.mid(4 + expected.wire.size(), 4) == count);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    const oracle::Address expected = oracle::parseAddress(text);
    checkAgainstPatterns(text);
    checkAgainstPatterns(oracle::utf16Units(QByteArray(reinterpret_cast<const char *>(data), int(size))));

    UserDefinedFieldsHandler handler;
    QString address = text;
    const int form = handler.checkAddressFormat(&address);
    FUZZ_CHECK(form >= 0 && form <= 2);
    FUZZ_CHECK((form != 0) == expected.valid);
    FUZZ_CHECK(handler.address.bitNo == expected.bit);

    HostlinkManager manager;
    QByteArray command;
    const int readResult = manager.mkReadCmd(0, text, &command, 1);
    FUZZ_CHECK(readResult == (expected.valid ? 0 : 13));
    checkReadSizes(text, expected);

    if (form == 0) {
        FUZZ_CHECK(address == text);
        FUZZ_CHECK(manager.intAddfromBitAdd(text).isEmpty());
        return 0;
    }

    FUZZ_CHECK(address == expected.canonical);
    FUZZ_CHECK(handler.address.wordNo == expected.word);
    FUZZ_CHECK(handler.address.wordNo >= 0 && handler.address.wordNo <= 9999);
    FUZZ_CHECK(form == (expected.bit <= 15 ? 1 : 2));
    FUZZ_CHECK(manager.intAddfromBitAdd(text) == (form == 1 ? expected.canonical : QString()));

    const QString frameText = QStringLiteral("@00R") + expected.wire + QStringLiteral("0001");
    FUZZ_CHECK(command == (frameText + oracle::fcsText(frameText) + QStringLiteral("*\r")).toLatin1());

    QString again = address;
    FUZZ_CHECK(handler.checkAddressFormat(&again) == 1);
    FUZZ_CHECK(again == address);
    FUZZ_CHECK(handler.address.wordNo == expected.word);
    FUZZ_CHECK(handler.address.bitNo == 0);
    return 0;
}
