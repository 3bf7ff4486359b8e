#include "FoundPorts.h"

#include "platform/SerialPort.h"

namespace vetlis {

// The system's list names each port and nothing more; the name is what is opened.
QList<PortChoice> FoundSerialPorts()
{
    QList<PortChoice> found;
    for (const std::wstring& name : platform::SerialPortNames()) {
        const QString port = QString::fromStdWString(name);
        found.append({port, port, true, {}});
    }
    return found;
}

} // namespace vetlis
