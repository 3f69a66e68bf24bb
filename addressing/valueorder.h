#ifndef VALUEORDER_H
#define VALUEORDER_H

#include <QByteArray>

// How a device keeps a value in its words: which word of a value of two or
// four words lies at the lowest address, and which byte of a word holds the
// first of a text's two characters. The default is the order the driver has
// always used: the low word first, the first character in the low byte.
// A plain value, handed to each call that makes values of words or words of
// values, so that devices of different orders never share one.
class ValueOrder
{
public:
    enum class Order { LowFirst, HighFirst };

    ValueOrder() = default;
    ValueOrder(Order words, Order bytes);

    Order words() const { return wordOrder; }
    Order bytes() const { return byteOrder; }

    // An item's data digits, four to a word, the word of the highest address
    // first, as the driver reads an answer and encodes a value, in the
    // default order from the device's, or back: turning the words of a value
    // of several words round, and the two bytes of each word of a text, each
    // undoes itself, so reads and writes go through this one function. The
    // digits of any other type, or in the default order, come back as given.
    QByteArray arranged(const QByteArray &digits, int dataType) const;

    // Words of four digits in the other order.
    static QByteArray reversedWords(const QByteArray &digits);

private:
    Order wordOrder = Order::LowFirst;
    Order byteOrder = Order::LowFirst;
};

#endif // VALUEORDER_H
