/*
 * Shows errors in a box titled after the executable, and gives the program's run an outer boundary
 * that turns an escaped std::exception into that box and a failure code.
 */
#include "ErrorBox.h"

#include "MessageBoxes.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdlib>
#include <exception>

namespace vetlis {

QString ApplicationTitleFor(const QString& executablePath)
{
    // Only the last extension is dropped: "/opt/My.Tool.exe" gives "My.Tool", which becomes
    // "My.tool" below.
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

int ExitCodeOf(const std::function<int()>& run)
{
    try {
        return run();
    } catch (const std::exception& error) {
        ShowException(QString::fromUtf8(error.what()));
    }
    // Reached only after the catch, since a normal run returns its own code above.
    return EXIT_FAILURE;
}

} // namespace vetlis
