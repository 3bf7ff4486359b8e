#pragma once

#include <QDialog>

namespace vetlis {

class ShiftPlot;
class ShiftTally;

// The shift's plot in a window of its own, beside the line's: the tiles keep
// the whole of the production window.
class ShiftPlotWindow : public QDialog {
    Q_OBJECT
public:
    explicit ShiftPlotWindow(QWidget* parent = nullptr);

    void Show(const ShiftTally& shift);
    const ShiftPlot& Plot() const { return *plot_; }

private:
    ShiftPlot* plot_;
};

} // namespace vetlis
