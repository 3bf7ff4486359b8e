#include "StationTileWidget.h"

#include "FittingLabel.h"
#include "FormLook.h"

#include <QLabel>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace vetlis {

namespace {

// The texts grow with the tile, so that a large screen is read from across
// the room; these are their sizes in the smallest tile.
constexpr int HeadlinePixels = 36;
constexpr int TitlePixels = 14;
constexpr int DetailPixels = 16;

// Parts of the tile's height: the state takes most of it.
constexpr int HeadlineShare = 3;
constexpr int TitleShare = 13;
constexpr int DetailShare = 12;
constexpr int LargestSmallText = 30;

struct Colours {
    const char* Background;
    const char* Text;
};

Colours ColoursOf(TileLook look)
{
    switch (look) {
    case TileLook::Quiet: return {"#e4e4e4", "#202020"};
    case TileLook::Working: return {"#cfe0f5", "#102040"};
    case TileLook::Passed: return {"#1b7f35", "#ffffff"};
    case TileLook::Failed: return {"#c0201a", "#ffffff"};
    case TileLook::Interrupted: return {"#8a4fb0", "#ffffff"};
    case TileLook::Lost: return {"#f2b705", "#202020"};
    }
    return {"#e4e4e4", "#202020"};
}

QLabel* Label(int pixels, bool bold, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    SetFontPixelSize(*label, pixels);
    QFont font = label->font();
    font.setBold(bold);
    label->setFont(font);
    return label;
}

} // namespace

StationTileWidget::StationTileWidget(QWidget* parent)
    : QFrame(parent), title_(Label(TitlePixels, false, this)), headline_(new FittingLabel(HeadlinePixels, this)),
      progress_(new QProgressBar(this)), detail_(Label(DetailPixels, false, this)), actionButton_(new QPushButton(this))
{
    setObjectName(QStringLiteral("StationTile"));
    setFrameShape(QFrame::StyledPanel);
    setMinimumSize(220, 140);
    progress_->setRange(0, 100);
    progress_->setTextVisible(false);
    progress_->setFixedHeight(18);
    // Clicked, never focused: Space stays the whole line's start and stop.
    actionButton_->setObjectName(QStringLiteral("TileAction"));
    actionButton_->setFocusPolicy(Qt::NoFocus);
    // No taller than the tile's small texts: the tile's height is the state's.
    actionButton_->setStyleSheet(QStringLiteral("QPushButton { padding: 0px 8px; border: 1px solid #505050;"
                                                " border-radius: 4px; background: #f4f4f4; color: #202020; }"
                                                "QPushButton:pressed { background: #b0b0b0; }"));
    connect(actionButton_, &QPushButton::clicked, this, [this] { emit ActionClicked(action_); });
    // Beside the bar, which is there while a chip is written: the title and
    // the state keep their width.
    auto* bar = new QHBoxLayout;
    bar->addWidget(progress_, 1);
    bar->addWidget(actionButton_, 0, Qt::AlignRight);
    auto* layout = new QVBoxLayout(this);
    // The state's width is what limits its size in a grid of 4 x 4.
    layout->setContentsMargins(4, 6, 4, 6);
    layout->addWidget(title_);
    layout->addWidget(headline_, 1);
    layout->addLayout(bar);
    layout->addWidget(detail_);
    Show({});
}

void StationTileWidget::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    const int high = height();
    SetFontPixelSize(*title_, std::clamp(high / TitleShare, TitlePixels, LargestSmallText));
    SetFontPixelSize(*actionButton_, std::clamp(high / TitleShare, TitlePixels, LargestSmallText));
    actionButton_->setFixedHeight(QFontMetrics(actionButton_->font()).height() + 2);
    SetFontPixelSize(*detail_, std::clamp(high / DetailShare, DetailPixels, LargestSmallText));
    headline_->SetLargest(std::max(HeadlinePixels, high / HeadlineShare));
}

void StationTileWidget::Show(const TileView& view)
{
    title_->setText(view.Title);
    headline_->SetText(view.Headline);
    detail_->setText(view.Detail);
    action_ = view.Action;
    actionButton_->setText(ActionText(view.Action));
    actionButton_->setVisible(view.Action != TileAction::None);
    progress_->setVisible(view.Progress >= 0);
    progress_->setValue(std::max(view.Progress, 0));
    if (look_ != view.Look || styleSheet().isEmpty()) {
        look_ = view.Look;
        const Colours colours = ColoursOf(look_);
        setStyleSheet(QStringLiteral("QFrame#StationTile { background: %1; border-radius: 6px; }"
                                     "QFrame#StationTile QLabel { color: %2; }")
                          .arg(QLatin1String(colours.Background), QLatin1String(colours.Text)));
    }
}

QString StationTileWidget::Headline() const
{
    return headline_->text();
}

QString StationTileWidget::Detail() const
{
    return detail_->text();
}

QString StationTileWidget::Title() const
{
    return title_->text();
}

// How tall the state's capitals stand on the screen, which is what is read from afar.
int StationTileWidget::HeadlineCapitals() const
{
    return QFontMetrics(headline_->font()).capHeight();
}

} // namespace vetlis
