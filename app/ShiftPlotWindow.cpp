/*
 * Wraps one ShiftPlot in a dialog; Show passes on the rates as they stand at that moment, and the
 * plot keeps them until the next call.
 */
#include "ShiftPlotWindow.h"

#include "ShiftPlot.h"
#include "ShiftTally.h"

#include <QVBoxLayout>

namespace vetlis {

ShiftPlotWindow::ShiftPlotWindow(QWidget* parent) : QDialog(parent), plot_(new ShiftPlot(this))
{
    setWindowTitle(QStringLiteral("Ветлис — график смены"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(plot_);
    resize(plot_->sizeHint());
}

void ShiftPlotWindow::Show(const ShiftTally& shift)
{
    plot_->Show(shift.Began(), shift.Rates(QDateTime::currentDateTime()));
}

} // namespace vetlis
