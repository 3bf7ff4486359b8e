#pragma once

#include <QScrollArea>
#include <QSize>

#include <vector>

class QGridLayout;

namespace vetlis {

// How many columns give n tiles the most room in an area, each tile kept near
// the shape its texts read best in (wider than high): 16 on a wide screen as 4 x 4.
int ColumnsFor(int tiles, QSize area);

// The programmers' tiles in a grid that fills the room it is given. Below the
// smallest tile whose texts still read, the grid scrolls instead of shrinking;
// rows that all fit a little lower are let that low rather than scroll a few
// pixels.
class StationGrid : public QScrollArea {
    Q_OBJECT
public:
    explicit StationGrid(QWidget* parent = nullptr);

    // Where tiles are made, so that they live on the grid's board.
    QWidget* Board() const { return board_; }
    void SetTiles(std::vector<QWidget*> tiles);
    int Columns() const { return columns_; }

    // The least a tile is made: lower only where every row then fits.
    static QSize SmallestTile();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Arrange();

    QWidget* board_;
    QGridLayout* grid_;
    std::vector<QWidget*> tiles_;
    int columns_ = 0;
};

} // namespace vetlis
