#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QString>

namespace vetlis::test {

// How many pixels a text leaves dark, drawn black on white in a font: a face
// that only says it is bold leaves no more than its regular.
inline int Ink(const QString& text, const QFont& font)
{
    const QFontMetrics metrics(font);
    QImage image(metrics.horizontalAdvance(text) + 8, metrics.height() + 8, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(4, 4 + metrics.ascent(), text);
    painter.end();
    int dark = 0;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* line = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x)
            dark += line[x] < 128;
    }
    return dark;
}

// Whether a bold font draws a text markedly darker than its regular does.
inline bool DrawnBold(const QString& text, const QFont& bold)
{
    QFont regular = bold;
    regular.setBold(false);
    return Ink(text, bold) * 10 >= Ink(text, regular) * 13;
}

} // namespace vetlis::test
