#include "ConnectionField.h"

#include "production/database/ConnectionText.h"

#include <utility>

namespace vetlis {

ConnectionField::ConnectionField(QWidget* parent) : QLineEdit(parent)
{
    // Text set from outside (a saved set-up, a file chosen) is shown as it is
    // until the focus leaves the field again.
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (!masking_)
            masked_ = false;
    });
}

void ConnectionField::Mask()
{
    const QString typed = Typed();
    const QString masked = MaskPassword(typed);
    if (masked == text())
        return;
    masking_ = true;
    setText(masked);
    masking_ = false;
    typed_ = typed;
    masked_ = masked != typed;
}

void ConnectionField::focusInEvent(QFocusEvent* event)
{
    if (masked_) {
        masking_ = true;
        setText(std::exchange(typed_, {}));
        masking_ = false;
        masked_ = false;
    }
    QLineEdit::focusInEvent(event);
}

void ConnectionField::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    Mask();
}

} // namespace vetlis
