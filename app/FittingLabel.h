#pragma once

#include <QLabel>

namespace vetlis {

// A wrapped text drawn as large as its place allows, up to a largest size: a
// long message shrinks to fit whole instead of being cut off, a short one
// stays large enough to read from across the room.
class FittingLabel : public QLabel {
    Q_OBJECT
public:
    FittingLabel(int largestPixels, QWidget* parent = nullptr);

    void SetText(const QString& text);
    // The largest size follows its place, as a tile grows with its window.
    void SetLargest(int pixels);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Fit();

    int largest_;
};

} // namespace vetlis
