#include "host/databasecolumnstructure.h"

DatabaseColumnStructure::DatabaseColumnStructure(QString name, DataType type, int number, QString defaultValue,
                                                 QString description)
    : name(name),
      type(type),
      defaultValue(defaultValue),
      description(description),
      number(number),
      required(false),
      hidden(false),
      position(0)
{
}

void DatabaseColumnStructure::insertSelectionValues(QString label, QString value)
{
    selectionValues.append({label, value});
}
