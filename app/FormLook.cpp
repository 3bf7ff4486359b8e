/*
 * Holds the shared steps that give a window its font, its fixed frame and its place on the screen.
 */
#include "FormLook.h"

#include <QScreen>
#include <QWidget>

namespace vetlis {

namespace {

// About the width of the face the layout was drawn for, against DejaVu Sans.
constexpr int NarrowStretch = 83;

} // namespace

void SetFontPixelSize(QWidget& widget, int pixels)
{
    // Changing a copy of the current font keeps its other properties, such as family and weight.
    QFont font = widget.font();
    font.setPixelSize(pixels);
    widget.setFont(font);
}

void UseFormFont(QWidget& window, int pixels)
{
    QFont font = window.font();
    font.setPixelSize(pixels);
    font.setStretch(NarrowStretch);
    window.setFont(font);
}

void MakeFixedSizeWindow(QWidget& window)
{
    // This replaces the window's whole set of flags and hides a window already shown, so it
    // belongs before the first show.
    window.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                          | Qt::WindowCloseButtonHint);
    // The current size is frozen, so the form must have its designed size by now.
    window.setFixedSize(window.size());
}

void CentreOnScreen(QWidget& window)
{
    // The available area leaves out panels and docks, and it need not start at 0,0 on a second
    // screen.
    const QRect available = window.screen()->availableGeometry();
    QRect placed(QPoint(), window.size());
    placed.moveCenter(available.center());
    window.move(placed.topLeft());
}

} // namespace vetlis
