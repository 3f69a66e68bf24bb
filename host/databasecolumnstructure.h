#ifndef DATABASECOLUMNSTRUCTURE_H
#define DATABASECOLUMNSTRUCTURE_H

#include <QList>
#include <QString>

// One configuration column that a plugin declares for its devices or items:
// the host shows it to its users and hands the chosen value back under the
// column's name in the record's properties.
class DatabaseColumnStructure
{
public:
    enum DataType { Integer = 0, Real = 1, Text = 2, Boolean = 3, Date = 4, Time = 5, DateTime = 6, Character = 7 };

    // One choice: the host shows the label, the property receives the value.
    struct SelectionValue {
        QString label;
        QString value;
    };

    DatabaseColumnStructure(QString name, DataType type, int number, QString defaultValue, QString description);

    void insertSelectionValues(QString label, QString value);

    QList<SelectionValue> selectionValues;
    QString name;
    qint32 type;
    QString defaultValue;
    QString description;
    qint32 number;
    bool required;
    bool hidden;
    qint32 position;
};

#endif // DATABASECOLUMNSTRUCTURE_H
