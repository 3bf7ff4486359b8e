/*
 * Draws a file path shortened to the label's present width. The label's text stays the whole path,
 * and the short form is worked out anew at each paint, so a change of width needs no step of its
 * own.
 */
#include "FileNameLabel.h"

#include <QDir>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace vetlis {

QString FitPath(const QString& path, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(path) <= width)
        return path;
    // Without a separator this is -1, which makes the whole path the name and leaves the folder
    // empty.
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const QString name = path.mid(slash + 1);
    const QString folder = path.left(slash + 1);
    const int room = width - metrics.horizontalAdvance(name);
    const QString ellipsis(QChar(0x2026));
    // With a width of 100 and a name of 120 the room is -20, so the name itself is shortened.
    if (slash < 0 || room < metrics.horizontalAdvance(ellipsis))
        return metrics.elidedText(name, Qt::ElideMiddle, width);
    return metrics.elidedText(folder, Qt::ElideMiddle, room) + name;
}

FileNameLabel::FileNameLabel(QWidget* parent) : QLabel(parent) {}

// The path as the system writes it: with backslashes on Windows, as the
// production window and every other Windows program show it.
void FileNameLabel::ShowPath(const QString& path)
{
    const QString shown = QDir::toNativeSeparators(path);
    QLabel::setText(shown);
    setToolTip(shown);
    update();
}

QString FileNameLabel::ShownText() const
{
    return FitPath(text(), fontMetrics(), width() - 2 * Margin);
}

void FileNameLabel::paintEvent(QPaintEvent*)
{
    // QLabel's own painting is not called, as it would draw the full text.
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(rect().adjusted(Margin, 0, -Margin, 0), Qt::AlignLeft | Qt::AlignVCenter, ShownText());
}

} // namespace vetlis
