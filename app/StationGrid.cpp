#include "StationGrid.h"

#include <QGridLayout>
#include <QScrollBar>

#include <algorithm>

namespace vetlis {

namespace {

// The shape a tile's texts read best in, width to height.
constexpr double TileAspect = 1.6;
constexpr int Spacing = 6;
// A station's name, a state in 24 px capitals and a line of detail fit: the
// size tiles keep once they must scroll.
constexpr QSize Smallest{220, 140};
// Lower, they still read at a glance: rows that all fit at this height are let
// that low rather than leave the last one a few pixels short behind a scroll
// bar (4 x 4 on a 1366 x 768 screen under a title bar and a panel).
constexpr int LeastHeight = 120;

// The height each of rows gets in height.
double RowHeight(int height, int rows)
{
    return (height - Spacing * (rows - 1)) / double(rows);
}

} // namespace

int ColumnsFor(int tiles, QSize area)
{
    if (tiles <= 1)
        return 1;
    int best = 1;
    double bestHeight = 0;
    for (int columns = 1; columns <= tiles; ++columns) {
        const int rows = (tiles + columns - 1) / columns;
        const double width = (area.width() - Spacing * (columns - 1)) / double(columns);
        const double height = RowHeight(area.height(), rows);
        // The tile's height as far as its width lets it keep its shape.
        const double usable = std::min(height, width / TileAspect);
        if (usable > bestHeight + 0.5) {
            best = columns;
            bestHeight = usable;
        }
    }
    // Too many to show at a readable size: as many columns as fit the width,
    // and the rows scroll.
    if (bestHeight < LeastHeight)
        best = std::clamp((area.width() + Spacing) / (Smallest.width() + Spacing), 1, tiles);
    return best;
}

StationGrid::StationGrid(QWidget* parent) : QScrollArea(parent), board_(new QWidget), grid_(new QGridLayout(board_))
{
    setObjectName(QStringLiteral("StationGrid"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(Spacing);
    setWidget(board_);
}

QSize StationGrid::SmallestTile()
{
    return {Smallest.width(), LeastHeight};
}

void StationGrid::SetTiles(std::vector<QWidget*> tiles)
{
    tiles_ = std::move(tiles);
    columns_ = 0;
    Arrange();
}

void StationGrid::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    Arrange();
}

void StationGrid::Arrange()
{
    const int count = static_cast<int>(tiles_.size());
    // The scroll bar's room is left out, so the choice does not flip as it comes and goes.
    const QSize area(viewport()->width() - (verticalScrollBar()->isVisible() ? 0 : verticalScrollBar()->sizeHint().width()),
                     viewport()->height());
    const int columns = ColumnsFor(count, area);
    const int rows = (count + columns - 1) / std::max(columns, 1);
    const QSize least(Smallest.width(), RowHeight(area.height(), rows) >= LeastHeight ? LeastHeight : Smallest.height());
    for (QWidget* tile : tiles_)
        tile->setMinimumSize(least);
    if (columns == columns_)
        return;
    columns_ = columns;
    for (int row = 0; row < grid_->rowCount(); ++row)
        grid_->setRowStretch(row, 0);
    for (int column = 0; column < grid_->columnCount(); ++column)
        grid_->setColumnStretch(column, 0);
    for (QWidget* tile : tiles_)
        grid_->removeWidget(tile);
    for (int i = 0; i < count; ++i)
        grid_->addWidget(tiles_[static_cast<std::size_t>(i)], i / columns, i % columns);
    for (int row = 0; row < (count + columns - 1) / columns; ++row)
        grid_->setRowStretch(row, 1);
    for (int column = 0; column < columns; ++column)
        grid_->setColumnStretch(column, 1);
}

} // namespace vetlis
