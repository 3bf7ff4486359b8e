#pragma once

#include <QComboBox>

namespace vetlis {

// The port list. It says when it is about to open, so that it can be filled
// with the ports the system has at that moment.
class PortComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    void showPopup() override;

signals:
    void aboutToShowPopup();
};

} // namespace vetlis
