#pragma once

#include "ShiftTally.h"

#include <QColor>
#include <QDateTime>
#include <QWidget>

#include <vector>

namespace vetlis {

// Chips passed per hour over the shift, a line per programmer in its own
// colour, named in the legend: a slow programmer is seen, not read.
class ShiftPlot : public QWidget {
    Q_OBJECT
public:
    explicit ShiftPlot(QWidget* parent = nullptr);

    void Show(const QDateTime& began, std::vector<StationRates> rates);
    const std::vector<StationRates>& Series() const { return rates_; }

    // The colour of the programmer at a place in the legend.
    static QColor StationColour(int index);

    QSize sizeHint() const override { return {960, 520}; }
    QSize minimumSizeHint() const override { return {480, 300}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QDateTime began_;
    std::vector<StationRates> rates_;
};

} // namespace vetlis
