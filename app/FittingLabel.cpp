#include "FittingLabel.h"

#include <QFontMetrics>

#include <algorithm>

namespace vetlis {

namespace {

constexpr int SmallestPixels = 12;

} // namespace

FittingLabel::FittingLabel(int largestPixels, QWidget* parent) : QLabel(parent), largest_(largestPixels)
{
    setWordWrap(true);
    setAlignment(Qt::AlignCenter);
    // Its place comes from the layout, never from the text it happens to hold.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    QFont bold = font();
    bold.setBold(true);
    bold.setPixelSize(largest_);
    setFont(bold);
}

void FittingLabel::SetText(const QString& text)
{
    if (text == this->text())
        return;
    setText(text);
    Fit();
}

void FittingLabel::SetLargest(int pixels)
{
    if (pixels == largest_)
        return;
    largest_ = pixels;
    Fit();
}

void FittingLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    Fit();
}

void FittingLabel::Fit()
{
    const QRect area = contentsRect();
    if (area.isEmpty())
        return;
    QFont candidate = font();
    int pixels = largest_;
    for (; pixels > SmallestPixels; pixels -= 2) {
        candidate.setPixelSize(pixels);
        const QRect needed = QFontMetrics(candidate).boundingRect(area, Qt::AlignCenter | Qt::TextWordWrap, text());
        if (needed.width() <= area.width() && needed.height() <= area.height())
            break;
    }
    // Stepping by two may pass the smallest size over: it is the last resort.
    candidate.setPixelSize(std::max(pixels, SmallestPixels));
    if (candidate.pixelSize() != font().pixelSize())
        setFont(candidate);
}

} // namespace vetlis
