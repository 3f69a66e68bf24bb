#include "tools/plcareas.h"

#include "addressing/userdefinedfieldshandler.h"

const PlcAreas &PlcAreas::table()
{
    static const PlcAreas areas;
    return areas;
}

PlcAreas::PlcAreas()
{
    for (const UserDefinedFieldsHandler::memoryArea &area : UserDefinedFieldsHandler().areas) {
        const char designator = area.designator.at(0).toLatin1();
        if (!designatorList.contains(designator))
            designatorList.append(designator);
        areaByHeader[uchar(area.header.at(0).toLatin1())] = designator;
    }
}
