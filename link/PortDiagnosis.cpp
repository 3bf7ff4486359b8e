/*
 * Turns a diagnosis of a port that would not open, or the reason a name can never be a programmer,
 * into a PortError with a Russian message. Both public functions resolve the name through
 * PortDevicePath and label it, then fill in a sentence; PortOpenError picks that sentence by the
 * kind of problem. The port itself is not touched and no state is kept, so the text is only as
 * good as the diagnosis handed in.
 */
#include "PortDiagnosis.h"

namespace vetlis {

namespace {

// "COM2 (/dev/ttyS1)", or the device alone when that is what was chosen.
QString PortLabel(const QString& shownName, const QString& device)
{
    if (shownName.isEmpty() || shownName == device)
        return device;
    return QStringLiteral("%1 (%2)").arg(shownName, device);
}

QString BusyText(const QString& port, const std::optional<PortHolder>& holder)
{
    if (holder)
        return QStringLiteral("Порт %1 занят другой программой: %2 (процесс %3). Закройте её и повторите.")
            .arg(port, holder->Name)
            .arg(holder->Pid);
    // A port can be busy with no holder known, as when opening the device fails with EBUSY and no
    // lock file names a process.
    return QStringLiteral("Порт %1 занят другой программой. Закройте её и повторите.").arg(port);
}

QString NoPermissionText(const QString& port)
{
    const QString advice = NoPermissionAdvice();
    const QString text = QStringLiteral("Нет прав на доступ к порту %1.").arg(port);
    // Outside Linux the advice is empty, and the sentence then ends without a trailing space.
    return advice.isEmpty() ? text : text + QLatin1Char(' ') + advice;
}

QString NoDeviceText(const QString& port)
{
    return QStringLiteral("Порт %1 не найден: такого устройства в системе нет.").arg(port);
}

// The system's own words come after what happened, in the person's language:
// they are often English ("Invalid function") and say little by themselves.
QString OtherText(const QString& port, const QString& reason)
{
    return QStringLiteral("Не могу открыть порт %1: система не даёт работать с ним как с последовательным портом "
                          "(устройство за ним пропало или не отвечает). Ответ системы: %2.")
        .arg(port, reason);
}

} // namespace

PortError PortOpenError(const QString& shownName, const QString& portName, const PortOpenDiagnosis& diagnosis)
{
    const QString port = PortLabel(shownName, PortDevicePath(portName));
    // The exception carries the kind as well as the text, so a caller can tell Busy from NoDevice
    // without parsing the message.
    const auto make = [&](const QString& text) { return PortError(text.toStdString(), diagnosis.Problem); };
    switch (diagnosis.Problem) {
    case PortProblem::NoDevice: return make(NoDeviceText(port));
    case PortProblem::Busy: return make(BusyText(port, diagnosis.Holder));
    case PortProblem::NoPermission: return make(NoPermissionText(port));
    case PortProblem::Other: break;
    }
    return make(OtherText(port, diagnosis.Reason));
}

PortError NeverAProgrammerError(const QString& shownName, const QString& portName, const QString& why)
{
    // An empty name has no device to show: on POSIX PortDevicePath would make a bare "/dev/" of
    // it.
    if (portName.isEmpty())
        return PortError(QStringLiteral("Порт не назван: %1.").arg(why).toStdString());
    const QString port = PortLabel(shownName, PortDevicePath(portName));
    return PortError(QStringLiteral("Порт %1 не может быть программатором: %2.").arg(port, why).toStdString());
}

} // namespace vetlis
