/*
 * Draws a combo box whose closed field shows a shortened port label while the items keep their
 * whole text. FitPortLabel does the shortening, and painting and tooltip both reach it through
 * ShownText, so they agree on what was cut.
 */
#include "PortComboBox.h"

#include <QFontMetrics>
#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace vetlis {

QString FitPortLabel(const QString& label, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(label) <= width)
        return label;
    const qsizetype note = label.indexOf(QLatin1String(" ("));
    // A bracket at position 0 would leave an empty name, so such a label is elided instead.
    if (note > 0 && metrics.horizontalAdvance(label.left(note)) <= width)
        return label.left(note);
    return metrics.elidedText(label, Qt::ElideRight, width);
}

PortComboBox::PortComboBox(QWidget* parent) : QComboBox(parent)
{
    connect(this, &QComboBox::currentIndexChanged, this, [this] { TellWholeLabel(); });
}

void PortComboBox::showPopup()
{
    // Comes before the base call, so a directly connected slot can refill the list before it is
    // laid out.
    emit AboutToOpen();
    QComboBox::showPopup();
}

int PortComboBox::TextWidth() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // The style draws the label a pixel in from either side of the field.
    return style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this).width() - 2;
}

QString PortComboBox::ShownText() const
{
    return FitPortLabel(currentText(), fontMetrics(), TextWidth());
}

void PortComboBox::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    // Changes the text in this paint's option alone.
    option.currentText = ShownText();
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void PortComboBox::TellWholeLabel()
{
    setToolTip(ShownText() == currentText() ? QString() : currentText());
}

} // namespace vetlis
