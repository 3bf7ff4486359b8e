#pragma once

#include "StationTile.h"

#include <QFrame>

class QLabel;
class QProgressBar;
class QPushButton;

namespace vetlis {

class FittingLabel;

// One programmer's tile: its headline large enough to read from across the
// bench, its colour saying at a glance whether the chip passed.
class StationTileWidget : public QFrame {
    Q_OBJECT
public:
    explicit StationTileWidget(QWidget* parent = nullptr);

    void Show(const TileView& view);
    TileLook Look() const { return shown_.Look; }
    QString Headline() const;
    QString Detail() const;
    QString Title() const;
    int HeadlineCapitals() const;
    // The tile's button: pause, resume or acknowledge, as the view says.
    QPushButton& ActionButton() const { return *actionButton_; }
    TileAction Action() const { return shown_.Action; }

    // Its height comes from the grid, never from its wrapped texts: a scroll
    // area would otherwise shrink every row to the least the texts need.
    bool hasHeightForWidth() const override { return false; }

signals:
    void ActionClicked(TileAction action);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Arrange();

    QLabel* title_;
    FittingLabel* headline_;
    QProgressBar* progress_;
    QLabel* detail_;
    QPushButton* actionButton_;
    TileView shown_;
};

} // namespace vetlis
