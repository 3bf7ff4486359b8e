#include "ErrorBox.h"

#include "MessageBoxes.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace vetlis {

QString ApplicationTitleFor(const QString& executablePath)
{
    const QString name = QFileInfo(executablePath).completeBaseName();
    if (name.isEmpty())
        return name;
    return name.left(1) + name.mid(1).toLower();
}

QString ApplicationTitle()
{
    return ApplicationTitleFor(QCoreApplication::applicationFilePath());
}

QString WithFullStop(const QString& text)
{
    if (!text.isEmpty() && text.back() > QLatin1Char('.'))
        return text + QLatin1Char('.');
    return text;
}

void ShowException(const QString& text)
{
    ShowMessageBox({ApplicationTitle(), WithFullStop(text), BoxKind::Error});
}

} // namespace vetlis
