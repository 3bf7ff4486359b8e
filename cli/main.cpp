#include "Runner.h"

#include "platform/Terminal.h"
#include "production/setup/HiddenPasswords.h"
#include "production/setup/RegexJit.h"

#include <QCoreApplication>

#include <vector>

int main(int argc, char* argv[])
{
    vetlis::TurnOffRegexJitOnWindows();
    // QCoreApplication may take its own options out of argv; the strings
    // themselves stay where ps reads them.
    const std::vector<char*> given(argv, argv + argc);
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vetlis-cli"));
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    vetlis::HidePasswords(static_cast<int>(given.size()), const_cast<char**>(given.data()));
    const vetlis::platform::ConsoleForUtf8 console;
    return vetlis::RunCli(arguments);
}
