#include "addressing/stateitems.h"

namespace {

struct StateName {
    const char *name;
    ItemKind kind;
};

const StateName stateNames[] = {
    {"_MODE", ItemKind::Mode},           {"_MESSAGE", ItemKind::Message},   {"_MODEL", ItemKind::Model},
    {"_ERRORS", ItemKind::Errors},       {"_CLOCK", ItemKind::Clock},       {"_ANSWERS", ItemKind::Answers},
    {"_TIMEOUTS", ItemKind::Timeouts},   {"_FCS_ERRORS", ItemKind::FcsErrors}, {"_RETRIES", ItemKind::Retries},
    {"_SKIPPED", ItemKind::Skipped},     {"_LAST_MS", ItemKind::LastMs},    {"_LONGEST_MS", ItemKind::LongestMs},
};

const QChar StateMark = QLatin1Char('_');

// Letters of ASCII in either case, nothing else: no other character folds
// to one of a name's.
bool sameName(const QString &text, const char *name)
{
    const int size = int(qstrlen(name));
    if (text.size() != size)
        return false;
    for (int i = 0; i < size; ++i) {
        const ushort c = text.at(i).unicode();
        const ushort upper = c >= 'a' && c <= 'z' ? ushort(c - 'a' + 'A') : c;
        if (upper != ushort(uchar(name[i])))
            return false;
    }
    return true;
}

} // namespace

ItemKind StateItems::kindOf(const QString &address)
{
    // Every item's address is looked at: one that is no state item is
    // told apart by its first character.
    if (address.isEmpty() || address.at(0) != StateMark)
        return ItemKind::Words;
    for (const StateName &row : stateNames) {
        if (sameName(address, row.name))
            return row.kind;
    }
    return ItemKind::Words;
}

QString StateItems::nameOf(ItemKind kind)
{
    for (const StateName &row : stateNames) {
        if (row.kind == kind)
            return QLatin1String(row.name);
    }
    return QString();
}

QStringList StateItems::names()
{
    QStringList all;
    for (const StateName &row : stateNames)
        all.append(QLatin1String(row.name));
    return all;
}

bool StateItems::isCount(ItemKind kind)
{
    return kind >= ItemKind::Answers;
}

bool StateItems::hasNumber(ItemKind kind)
{
    return kind == ItemKind::Mode || kind == ItemKind::Errors || isCount(kind);
}
