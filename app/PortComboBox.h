#pragma once

#include <QComboBox>

class QFontMetrics;

namespace vetlis {

// The label as it fits in width pixels: whole when it fits; otherwise the port's
// own name without the note in brackets ("COM1" of "COM1 (эмулятор)"); a name too
// long by itself is cut at its end.
QString FitPortLabel(const QString& label, const QFontMetrics& metrics, int width);

// The port list. It says when it is about to open, so that it can be filled with
// the ports the system has at that moment. Closed, it shows the chosen port as
// FitPortLabel makes it, with the whole label as the tooltip; open, whole labels.
class PortComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit PortComboBox(QWidget* parent = nullptr);
    void showPopup() override;

    // What the closed list shows of the chosen port, and the room it has.
    QString ShownText() const;
    int TextWidth() const;

signals:
    void AboutToOpen();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void TellWholeLabel();
};

} // namespace vetlis
