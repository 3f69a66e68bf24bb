#include "tools/plcareas.h"

#include "addressing/userdefinedfieldshandler.h"

const PlcAreas &PlcAreas::table()
{
    static const PlcAreas areas;
    return areas;
}

PlcAreas::PlcAreas()
{
    const UserDefinedFieldsHandler handler;
    for (int i = 0; i < handler.areaDesignators.size(); ++i) {
        const char designator = handler.areaDesignators.at(i).at(0).toLatin1();
        if (!designatorList.contains(designator))
            designatorList.append(designator);
        if (handler.areaHighestBanks.at(i) != UserDefinedFieldsHandler::noBank && !bankedList.contains(designator))
            bankedList.append(designator);
        areaByHeader[uchar(handler.areaHeaders.at(i).at(0).toLatin1())] = designator;
    }
}
