#include "ListWheel.h"

#include <QComboBox>
#include <QEvent>
#include <QObject>

namespace vetlis {

namespace {

class WheelOnlyWithFocus : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Wheel)
            return false;
        const auto* list = static_cast<QWidget*>(watched);
        if (list->hasFocus())
            return false;
        // Ignored rather than taken, so the turn still scrolls what holds the list.
        event->ignore();
        return true;
    }
};

} // namespace

void ListsTurnOnlyWithFocus(QWidget& window)
{
    auto* filter = new WheelOnlyWithFocus(&window);
    for (QComboBox* list : window.findChildren<QComboBox*>()) {
        // A wheel turn must not hand a list the focus either, or the same turn
        // would change it.
        list->setFocusPolicy(Qt::StrongFocus);
        list->installEventFilter(filter);
    }
}

} // namespace vetlis
