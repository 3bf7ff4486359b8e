#include "PortComboBox.h"

namespace vetlis {

void PortComboBox::showPopup()
{
    emit aboutToShowPopup();
    QComboBox::showPopup();
}

} // namespace vetlis
