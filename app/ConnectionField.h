#pragma once

#include <QLineEdit>

namespace vetlis {

// A field for a file name or database connection settings: while the person
// types in it, it shows what is typed; once the focus has left it, a password
// in the settings shows as '*', and the settings themselves stay as typed.
class ConnectionField : public QLineEdit {
    Q_OBJECT
public:
    explicit ConnectionField(QWidget* parent = nullptr);

    // What was typed or set, password included.
    QString Typed() const { return masked_ ? typed_ : text(); }

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void Mask();

    QString typed_;
    bool masked_ = false;
    bool masking_ = false;
};

} // namespace vetlis
