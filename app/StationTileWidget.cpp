#include "StationTileWidget.h"

#include "FittingLabel.h"
#include "FormLook.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>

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
// In a small tile with much to say the small texts give way first, as far as
// SmallestSmallText, while the state would have no room for a line at
// HeadlineFloor: the state is what is read from across the bench. A line, not
// the state's own text, so that tiles side by side keep one size of small text.
constexpr int SmallestSmallText = 10;
constexpr int HeadlineFloor = 28;

// The texts stay clear of the rounded corners; the state's width is what
// limits its size in a grid of 4 x 4.
constexpr int SideMargin = 8;
constexpr int EndMargin = 6;
constexpr int Gap = 2;
constexpr int BarHeight = 18;
constexpr int BarButtonGap = 6;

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

QLabel* Label(int pixels, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    SetFontPixelSize(*label, pixels);
    return label;
}

QFont AtPixels(const QWidget& widget, int pixels)
{
    QFont font = widget.font();
    font.setPixelSize(pixels);
    return font;
}

// The height a wrapped text takes in a width, as its label draws it.
int TextHeight(const QString& text, const QFont& font, int width)
{
    if (text.isEmpty())
        return 0;
    return QFontMetrics(font)
        .boundingRect(QRect(0, 0, width, 1 << 20), Qt::AlignCenter | Qt::TextWordWrap, text)
        .height();
}

} // namespace

StationTileWidget::StationTileWidget(QWidget* parent)
    : QFrame(parent), title_(Label(TitlePixels, this)), headline_(new FittingLabel(HeadlinePixels, this)),
      progress_(new QProgressBar(this)), detail_(Label(DetailPixels, this)), actionButton_(new QPushButton(this))
{
    setObjectName(QStringLiteral("StationTile"));
    setFrameShape(QFrame::StyledPanel);
    setMinimumSize(220, 140);
    progress_->setRange(0, 100);
    progress_->setTextVisible(false);
    // Clicked, never focused: Space stays the whole line's start and stop.
    actionButton_->setObjectName(QStringLiteral("TileAction"));
    actionButton_->setFocusPolicy(Qt::NoFocus);
    // No taller than the tile's small texts: the tile's height is the state's.
    actionButton_->setStyleSheet(QStringLiteral("QPushButton { padding: 0px 8px; border: 1px solid #505050;"
                                                " border-radius: 4px; background: #f4f4f4; color: #202020; }"
                                                "QPushButton:pressed { background: #b0b0b0; }"));
    connect(actionButton_, &QPushButton::clicked, this, [this] { emit ActionClicked(shown_.Action); });
    Show({});
}

void StationTileWidget::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    Arrange();
}

// Placed by hand rather than by a layout: the wrapped small texts get the
// lines they need, shrinking together while the state would have no room
// left, and the state takes the rest; a layout squeezes a wrapped label below
// its text, which then spills over the button and the state beside it.
void StationTileWidget::Arrange()
{
    const QRect inside = rect().adjusted(SideMargin, EndMargin, -SideMargin, -EndMargin);
    const int width = inside.width();
    const bool barShown = !progress_->isHidden();
    const bool buttonShown = !actionButton_->isHidden();
    int titlePixels = std::clamp(height() / TitleShare, TitlePixels, LargestSmallText);
    int detailPixels = std::clamp(height() / DetailShare, DetailPixels, LargestSmallText);
    const int headlineNeeds = QFontMetrics(AtPixels(*headline_, HeadlineFloor)).height();
    int titleHigh = 0;
    int detailHigh = 0;
    int rowHigh = 0;
    for (;;) {
        titleHigh = TextHeight(title_->text(), AtPixels(*title_, titlePixels), width);
        detailHigh = TextHeight(detail_->text(), AtPixels(*detail_, detailPixels), width);
        const int buttonHigh = buttonShown ? QFontMetrics(AtPixels(*actionButton_, titlePixels)).height() + 2 : 0;
        rowHigh = std::max(barShown ? BarHeight : 0, buttonHigh);
        const int gaps = Gap * ((titleHigh > 0) + (rowHigh > 0) + (detailHigh > 0));
        const int left = inside.height() - titleHigh - detailHigh - rowHigh - gaps;
        if (left >= headlineNeeds || (titlePixels <= SmallestSmallText && detailPixels <= SmallestSmallText))
            break;
        titlePixels = std::max(titlePixels - 1, SmallestSmallText);
        detailPixels = std::max(detailPixels - 1, SmallestSmallText);
    }
    SetFontPixelSize(*title_, titlePixels);
    SetFontPixelSize(*detail_, detailPixels);
    SetFontPixelSize(*actionButton_, titlePixels);

    int top = inside.top();
    title_->setGeometry(inside.left(), top, width, titleHigh);
    top += titleHigh > 0 ? titleHigh + Gap : 0;
    int bottom = inside.bottom() + 1;
    detail_->setGeometry(inside.left(), bottom - detailHigh, width, detailHigh);
    bottom -= detailHigh > 0 ? detailHigh + Gap : 0;
    if (rowHigh > 0) {
        const int buttonWidth = buttonShown ? std::min(actionButton_->sizeHint().width(), width) : 0;
        const int rowTop = bottom - rowHigh;
        actionButton_->setGeometry(inside.right() + 1 - buttonWidth, rowTop, buttonWidth, rowHigh);
        const int barWidth = width - (buttonShown ? buttonWidth + BarButtonGap : 0);
        progress_->setGeometry(inside.left(), rowTop + (rowHigh - BarHeight) / 2, barWidth, BarHeight);
        bottom = rowTop - Gap;
    }
    headline_->SetLargest(std::max(HeadlinePixels, height() / HeadlineShare));
    headline_->setGeometry(inside.left(), top, width, std::max(bottom - top, 0));
}

void StationTileWidget::Show(const TileView& view)
{
    const bool rearranged = view.Title != shown_.Title || view.Headline != shown_.Headline
        || view.Detail != shown_.Detail || view.Action != shown_.Action
        || (view.Progress >= 0) != (shown_.Progress >= 0);
    const bool recoloured = view.Look != shown_.Look || styleSheet().isEmpty();
    shown_ = view;
    title_->setText(view.Title);
    headline_->SetText(view.Headline);
    detail_->setText(view.Detail);
    actionButton_->setText(ActionText(view.Action));
    actionButton_->setVisible(view.Action != TileAction::None);
    progress_->setVisible(view.Progress >= 0);
    progress_->setValue(std::max(view.Progress, 0));
    if (rearranged)
        Arrange();
    if (recoloured) {
        const Colours colours = ColoursOf(view.Look);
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
