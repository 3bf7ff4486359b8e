/*
 * Puts one shared event filter on the push buttons that exist in the window at the time of the
 * call, so it belongs after the window's widgets are made.
 */
#include "EnterKey.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>

namespace vetlis {

namespace {

class EnterPressesButton : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        auto* button = qobject_cast<QPushButton*>(watched);
        // A disabled button does not consume the key; the event goes on as if there were no
        // filter.
        if (button == nullptr || !button->isEnabled())
            return false;
        button->click();
        // True ends the event here, so the button does not handle the same key press again.
        return true;
    }
};

} // namespace

void LetEnterPressButtons(QWidget& window)
{
    auto* filter = new EnterPressesButton(&window);
    for (QPushButton* button : window.findChildren<QPushButton*>())
        button->installEventFilter(filter);
}

} // namespace vetlis
