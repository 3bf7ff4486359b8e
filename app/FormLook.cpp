#include "FormLook.h"

#include <QScreen>
#include <QWidget>

namespace vetlis {

void SetFontPixelSize(QWidget& widget, int pixels)
{
    QFont font = widget.font();
    font.setPixelSize(pixels);
    widget.setFont(font);
}

void MakeFixedSizeWindow(QWidget& window)
{
    window.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                          | Qt::WindowCloseButtonHint);
    window.setFixedSize(window.size());
}

void CentreOnScreen(QWidget& window)
{
    const QRect available = window.screen()->availableGeometry();
    QRect placed(QPoint(), window.size());
    placed.moveCenter(available.center());
    window.move(placed.topLeft());
}

} // namespace vetlis
