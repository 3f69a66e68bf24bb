#ifndef VALUEMAKER_H
#define VALUEMAKER_H

#include <QString>
#include <QVector>

#include <random>

// Value texts for writes, each with the PLC words it must become, worked out
// here from the number that was drawn and not by the driver's own encoder.
class ValueMaker
{
public:
    struct Value {
        QString text;
        QVector<quint16> words; // from the item's own address upwards
    };

    explicit ValueMaker(std::mt19937_64 *random);

    // A value the driver must write as it stands.
    Value valid(int dataType);
    // A text the driver must refuse before sending: no number of the type's
    // form, or one the type cannot hold.
    QString refused(int dataType);

private:
    quint64 bits(int width);
    int below(int bound);
    QString decorated(QString digits, bool negative, bool signAllowed);

    std::mt19937_64 *random;
};

#endif // VALUEMAKER_H
