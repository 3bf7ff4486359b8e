#pragma once

#include "StationTile.h"

#include <QFrame>

class QLabel;
class QProgressBar;

namespace vetlis {

class FittingLabel;

// One programmer's tile: its headline large enough to read from across the
// bench, its colour saying at a glance whether the chip passed.
class StationTileWidget : public QFrame {
    Q_OBJECT
public:
    explicit StationTileWidget(QWidget* parent = nullptr);

    void Show(const TileView& view);
    TileLook Look() const { return look_; }
    QString Headline() const;
    QString Detail() const;

private:
    QLabel* title_;
    FittingLabel* headline_;
    QProgressBar* progress_;
    QLabel* detail_;
    TileLook look_ = TileLook::Quiet;
};

} // namespace vetlis
