/*
 * Draws the shift's rates as a line chart with QPainter. Show only stores the data and asks for a
 * repaint; paintEvent works the whole layout out anew from the widget's size, taking the title off
 * the top, then the legend off the right, and giving the plot what is left. A programmer's index
 * in the rates picks its colour and dash, so its legend entry and its line match.
 */
#include "ShiftPlot.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>

namespace vetlis {

namespace {

constexpr int TextPixels = 16;
constexpr int TitlePixels = 18;
constexpr int Margin = 12;
constexpr int SwatchWidth = 28;

// Sixteen colours told apart on a bench monitor; past them the lines are dashed.
constexpr std::array<QRgb, 16> Palette{
    0x1f77b4, 0xff7f0e, 0x2ca02c, 0xd62728, 0x9467bd, 0x8c564b, 0xe377c2, 0x7f7f7f,
    0xbcbd22, 0x17becf, 0x393b79, 0xe6ab02, 0x637939, 0xa55194, 0x000000, 0xff9896,
};

// Colours repeat after sixteen, so index 19 has the colour of index 3 but dashed; from 32 on both
// repeat.
QPen StationPen(int index, qreal width)
{
    QPen pen(ShiftPlot::StationColour(index), width);
    if (index >= static_cast<int>(Palette.size()))
        pen.setStyle(Qt::DashLine);
    return pen;
}

// The smallest round figure not below value, so that the lines fill the
// plot's height: 1, 2, 3, 4, 5, 6 or 8 times a power of ten.
int RoundScale(int value)
{
    int power = 1;
    while (true) {
        // For 47 the units stop at 8, then the tens give 50; for 81 the tens stop at 80 and the
        // answer is 100.
        for (const int step : {1, 2, 3, 4, 5, 6, 8}) {
            if (step * power >= value)
                return step * power;
        }
        power *= 10;
    }
}

// Every how many slices the time is written under the axis: 10 min, 20, 30, 1 h…
int SlicesPerLabel(int slices, qreal plotWidth, int labelWidth)
{
    for (const int step : {1, 2, 3, 6, 12, 18, 36, 72, 144}) {
        // A label needs half its width again as a gap. With 48 slices on 800 pixels and a 40-pixel
        // label, 60 pixels are wanted: three slices give 50, six give 100, so the time stands at
        // every hour.
        if (plotWidth * step / std::max(slices, 1) >= labelWidth * 1.5)
            return step;
    }
    // Too narrow for labels even a day apart: only the start and the end are marked.
    return std::max(1, slices);
}

QFont PixelFont(const QFont& base, int pixels, bool bold = false)
{
    QFont font = base;
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

} // namespace

ShiftPlot::ShiftPlot(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ShiftPlot"));
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    setPalette(colours);
}

QColor ShiftPlot::StationColour(int index)
{
    // fromRgb ignores the alpha byte, which the palette leaves at zero, so the colours come out
    // opaque.
    return QColor::fromRgb(Palette[static_cast<std::size_t>(index) % Palette.size()]);
}

void ShiftPlot::Show(const QDateTime& began, std::vector<StationRates> rates)
{
    began_ = began;
    rates_ = std::move(rates);
    update();
}

void ShiftPlot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRect area = contentsRect().adjusted(Margin, Margin, -Margin, -Margin);

    painter.setFont(PixelFont(font(), TitlePixels, true));
    const QString title = QStringLiteral("Годных в час по программаторам, смена с %1")
                              .arg(began_.toString(QStringLiteral("dd.MM.yyyy HH:mm")));
    const int titleHeight = painter.fontMetrics().height() + 8;
    painter.setPen(Qt::black);
    // The area's height cancels out, leaving a strip titleHeight tall at the top.
    painter.drawText(area.adjusted(0, 0, 0, titleHeight - area.height()), Qt::AlignLeft | Qt::AlignVCenter, title);
    area.setTop(area.top() + titleHeight);

    painter.setFont(PixelFont(font(), TextPixels));
    const QFontMetrics metrics = painter.fontMetrics();
    if (rates_.empty()) {
        painter.drawText(area, Qt::AlignCenter, QStringLiteral("Программаторы появятся здесь после Пуска"));
        return;
    }

    // The legend on the right, in as many columns as its names need.
    const int row = metrics.height() + 6;
    const int rowsPerColumn = std::max(1, area.height() / row);
    const int count = static_cast<int>(rates_.size());
    // Rounds up: 20 names at 15 to a column make 2 columns.
    const int columns = (count + rowsPerColumn - 1) / rowsPerColumn;
    int nameWidth = 0;
    for (const StationRates& line : rates_)
        nameWidth = std::max(nameWidth, metrics.horizontalAdvance(line.Station));
    const int columnWidth = SwatchWidth + 8 + nameWidth + 16;
    const QRect legend(area.right() - columns * columnWidth + 1, area.top(), columns * columnWidth, area.height());
    for (int i = 0; i < count; ++i) {
        const int x = legend.left() + (i / rowsPerColumn) * columnWidth;
        const int y = legend.top() + (i % rowsPerColumn) * row + row / 2;
        painter.setPen(StationPen(i, 4));
        painter.drawLine(x, y, x + SwatchWidth, y);
        painter.setPen(Qt::black);
        painter.drawText(QRect(x + SwatchWidth + 8, y - row / 2, nameWidth + 8, row), Qt::AlignLeft | Qt::AlignVCenter,
                         rates_[static_cast<std::size_t>(i)].Station);
    }

    int highest = 0;
    for (const StationRates& line : rates_) {
        for (const int rate : line.PerHour)
            highest = std::max(highest, rate);
    }
    // At least 10, so that the scale is a multiple of 10 and each fifth of it a whole number: 47
    // gives 50, marked 0, 10, 20 and on to 50.
    const int top = RoundScale(std::max(highest, 10));
    const QString unit = QStringLiteral("шт/ч");
    const int axisWidth = std::max(metrics.horizontalAdvance(QString::number(top)), metrics.horizontalAdvance(unit)) + 8;
    // Room above the plot for the unit, clear of the top figure of the scale.
    const int above = row + row / 2 + 4;
    // Leaves 24 pixels before the legend and two text lines below for the times.
    const QRect plot(area.left() + axisWidth, area.top() + above, legend.left() - 24 - area.left() - axisWidth,
                     area.height() - above - 2 * metrics.height());
    // A wide legend can even make the width negative; the title and legend are already drawn and
    // stay.
    if (plot.width() < 40 || plot.height() < 40)
        return;

    painter.drawText(QRect(area.left(), area.top(), axisWidth + 60, row), Qt::AlignLeft | Qt::AlignVCenter, unit);
    constexpr int Steps = 5;
    for (int step = 0; step <= Steps; ++step) {
        const int y = plot.bottom() - plot.height() * step / Steps;
        painter.setPen(QPen(QColor(0xdd, 0xdd, 0xdd), 1));
        painter.drawLine(plot.left(), y, plot.right(), y);
        painter.setPen(Qt::black);
        painter.drawText(QRect(area.left(), y - row / 2, axisWidth - 6, row), Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(top / Steps * step));
    }

    // The first line's length stands for all: ShiftTally::Rates gives each the same number of
    // slices.
    const int slices = static_cast<int>(rates_.front().PerHour.size());
    const qreal sliceWidth = qreal(plot.width()) / std::max(slices, 1);
    const int labelEvery = SlicesPerLabel(slices, plot.width(), metrics.horizontalAdvance(QStringLiteral("00:00")));
    painter.setPen(Qt::black);
    painter.drawLine(plot.bottomLeft(), plot.bottomRight());
    // Runs up to and including slices, since the last slice's end is a boundary too.
    for (int slice = 0; slice <= slices; slice += labelEvery) {
        const int x = plot.left() + qRound(slice * sliceWidth);
        painter.drawLine(x, plot.bottom(), x, plot.bottom() + 5);
        const QString time = began_.addSecs(qint64(slice) * ShiftTally::SliceSeconds).toString(QStringLiteral("HH:mm"));
        painter.drawText(QRect(x - 40, plot.bottom() + 6, 80, metrics.height()), Qt::AlignHCenter | Qt::AlignTop, time);
    }

    // Each slice's figure at its middle; the lines drawn thinner when many cross.
    const qreal width = count > 8 ? 2.5 : 3.5;
    const bool dots = sliceWidth >= 12;
    // Drawn last to first, so the first programmers' lines lie on top where they cross.
    for (int i = count - 1; i >= 0; --i) {
        const std::vector<int>& perHour = rates_[static_cast<std::size_t>(i)].PerHour;
        QPainterPath path;
        for (int slice = 0; slice < static_cast<int>(perHour.size()); ++slice) {
            const QPointF point(plot.left() + (slice + 0.5) * sliceWidth,
                                plot.bottom() - qreal(plot.height()) * perHour[static_cast<std::size_t>(slice)] / top);
            if (slice == 0)
                path.moveTo(point);
            else
                path.lineTo(point);
            // A path of one point draws no line, so a shift's first slice needs its dot whatever
            // the spacing.
            if (dots || perHour.size() == 1) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(StationColour(i));
                painter.drawEllipse(point, width + 1.5, width + 1.5);
            }
        }
        // Without this the path would be filled with the last dot's colour.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(StationPen(i, width));
        painter.drawPath(path);
    }
}

} // namespace vetlis
