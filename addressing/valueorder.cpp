#include "addressing/valueorder.h"

#include "addressing/datatypes.h"

#include <utility>

namespace {

const int wordDigits = 4;
const int byteDigits = 2;

// A type of one word keeps its one word where it is, whatever the order;
// an ascii text is characters in address order, never one number.
bool turnsWords(int dataType)
{
    return dataType != Ascii && dataTypeInfo(dataType).words > 1;
}

QByteArray swappedBytes(const QByteArray &digits)
{
    QByteArray swapped = digits;
    char *word = swapped.data();
    for (int at = 0; at + wordDigits <= swapped.size(); at += wordDigits, word += wordDigits) {
        std::swap(word[0], word[byteDigits]);
        std::swap(word[1], word[byteDigits + 1]);
    }
    return swapped;
}

} // namespace

ValueOrder::ValueOrder(Order words, Order bytes) : wordOrder(words), byteOrder(bytes)
{
}

QByteArray ValueOrder::arranged(const QByteArray &digits, int dataType) const
{
    if (wordOrder == Order::HighFirst && turnsWords(dataType))
        return reversedWords(digits);
    if (byteOrder == Order::HighFirst && dataType == Ascii)
        return swappedBytes(digits);
    return digits;
}

QByteArray ValueOrder::reversedWords(const QByteArray &digits)
{
    QByteArray reversed;
    reversed.reserve(digits.size());
    for (int at = digits.size() - wordDigits; at >= 0; at -= wordDigits)
        reversed.append(digits.constData() + at, wordDigits);
    return reversed;
}
