#pragma once

#include <QLabel>

class QFontMetrics;

namespace vetlis {

// The path as it fits in width pixels: whole when it fits; otherwise the folders
// give way in the middle and the file name stays, and a name too long by itself
// gives way in its own middle.
QString FitPath(const QString& path, const QFontMetrics& metrics, int width);

// The line that shows the chosen file. Its text is the whole path, in the
// system's separators; it is drawn
// as FitPath makes it, clear of the frame around it, with the whole path as the
// tooltip.
class FileNameLabel : public QLabel {
    Q_OBJECT
public:
    // Clear space between the text and the frame on either side.
    static constexpr int Margin = 2;

    explicit FileNameLabel(QWidget* parent = nullptr);

    void ShowPath(const QString& path);
    QString ShownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vetlis
