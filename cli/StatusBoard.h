#pragma once

#include <QString>

namespace vetlis {

class ProductionLedger;

// The production run on a terminal: one status line per programmer, redrawn
// in place, with reported lines printed above them.
class StatusBoard {
public:
    explicit StatusBoard(ProductionLedger& ledger) : ledger_(ledger) {}
    void Draw();

private:
    ProductionLedger& ledger_;
    int linesDrawn_ = 0;
};

// Chips passed and failed per programmer and chips per hour, after the run.
QString ProductionSummary(const ProductionLedger& ledger, double seconds);

} // namespace vetlis
