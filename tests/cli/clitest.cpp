#include "clitest.h"

#include <QRegularExpression>

void CliTest::SetUp()
{
    ASSERT_TRUE(plc.start()) << plc.errorText().toStdString();
}

QStringList CliTest::onPlc(QStringList arguments) const
{
    arguments.insert(1, QStringLiteral("--port"));
    arguments.insert(2, plc.devicePath());
    return arguments;
}

QString fmt(const char *text)
{
    return QString::fromUtf8(text);
}

QMap<QString, QString> tableValues(const QStringList &lines, int from)
{
    QMap<QString, QString> values;
    for (int i = from; i < lines.size() && !lines[i].endsWith(QLatin1Char(':')); ++i) {
        const QStringList cells = lines[i].split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (cells.size() >= 4 && cells[0] != QLatin1String("ITEM"))
            values.insert(cells[0], cells.mid(3).join(QLatin1Char(' ')));
    }
    return values;
}

QString isoTimePattern()
{
    return QStringLiteral("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}(Z|[+-]\\d\\d:\\d\\d)");
}

QString afterStamp(const QString &line)
{
    static const QRegularExpression stampedLine(QStringLiteral("^") + isoTimePattern() + QStringLiteral("  (.*)$"));
    const QRegularExpressionMatch match = stampedLine.match(line);
    return match.hasMatch() ? match.captured(2) : QStringLiteral("no time stamp: ") + line;
}
