#include "tools/hostlink/confirmation.h"

#include "tools/hostlink/console.h"

#include <cstdio>

#include <unistd.h>

namespace {

// Longer than any answer worth reading; the rest of a longer line is left.
const int AnswerBytes = 64;

} // namespace

bool Confirmation::possible()
{
    return isatty(STDIN_FILENO) == 1;
}

bool Confirmation::ask(const QString &question)
{
    Console::err(QStringLiteral("hostlink: ") + question);
    char answer[AnswerBytes];
    if (!fgets(answer, sizeof answer, stdin))
        return false;
    return QString::fromLocal8Bit(answer).trimmed() == QLatin1String("yes");
}
