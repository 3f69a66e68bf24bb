#ifndef CLITEST_H
#define CLITEST_H

#include "tools/simulatedplc.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QString>
#include <QStringList>

// The program's first commands to a unit are the driver's status read,
// which learns whether the line echoes, and its sync marker, so the first
// item's command is the simulated PLC's command 2.
const int FirstItemCommand = 2;

// A simulated PLC of the test's own, which the program is pointed at.
class CliTest : public ::testing::Test
{
protected:
    void SetUp() override;
    // The arguments with "--port" and the PLC's device after the command word.
    QStringList onPlc(QStringList arguments) const;

    SimulatedPlc plc;
};

QString fmt(const char *text);
// A watch line's time stamp as a pattern: ISO 8601 with milliseconds and the
// offset from UTC ("Z" for none).
QString isoTimePattern();
// What follows a watch line's time stamp; "no time stamp: " and the line
// when there is none.
QString afterStamp(const QString &line);
// The rows of the table that follows a heading line, as item -> last column.
QMap<QString, QString> tableValues(const QStringList &lines, int from);

#endif // CLITEST_H
