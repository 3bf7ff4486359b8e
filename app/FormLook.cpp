#include "FormLook.h"

#include <QScreen>
#include <QWidget>

namespace vetlis {

namespace {

// About the width of the face the layout was drawn for, against DejaVu Sans. The
// system's own dialog face on Windows is that narrow already: squeezed
// further, its letters run together and its bold is lost.
#ifdef Q_OS_WIN
constexpr int NarrowStretch = QFont::Unstretched;
#else
constexpr int NarrowStretch = 83;
#endif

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
    // Windows gives any window without the fixed-size dialog frame a sizing
    // border, which wine turns into a window that can be stretched and
    // maximised whatever its minimum and maximum; other systems ignore the hint.
    window.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                          | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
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
