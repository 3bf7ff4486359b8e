#include "ProductionRecords.h"

namespace vetlis {

ProductionRecords::Status ProductionRecords::MayStartChip(QString&)
{
    return Status::Done;
}

ProductionRecords::Status ProductionRecords::ClaimStation(const StationIdentity&, QString&)
{
    return Status::Done;
}

} // namespace vetlis
