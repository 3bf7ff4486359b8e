#include "AppState.h"
#include "BufferStart.h"
#include "DemoProgrammer.h"
#include "ErrorBox.h"
#include "MainWindow.h"
#include "ProductionStart.h"
#include "QtTranslations.h"
#include "StartOptions.h"

#include "link/PortNames.h"
#include "production/setup/HiddenPasswords.h"
#include "production/setup/RegexJit.h"

#include <QApplication>

#include <cstdio>
#include <optional>
#include <memory>
#include <vector>

int main(int argc, char* argv[])
{
    vetlis::TurnOffRegexJitOnWindows();
    // Answered before Qt looks for a display, so they work on a bare terminal.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (const auto text = vetlis::StartupText(arguments)) {
        std::fputs(text->toUtf8().constData(), stdout);
        return 0;
    }

    // QApplication may take its own options out of argv; the strings
    // themselves stay where ps reads them, and Qt reads its arguments from
    // there: they are taken before the passwords in them are hidden.
    std::vector<char*> given(argv, argv + argc);
    QApplication application(argc, argv);
    const QStringList taken = QApplication::arguments();
    vetlis::HidePasswords(static_cast<int>(given.size()), given.data());
    QGuiApplication::setDesktopFileName(QStringLiteral("vetlis"));
    vetlis::LoadQtRussianTranslation();
    vetlis::UseRussianLocale();
    return vetlis::ExitCodeOf([&] {
        if (vetlis::ProductionRequested(taken))
            return vetlis::RunProductionWindow(taken.mid(1));
        if (vetlis::BufferRequested(taken))
            return vetlis::RunBufferWindow(taken.mid(1));
        std::unique_ptr<vetlis::emu::InProcessProgrammer> demo;
        std::optional<vetlis::ChipChoice> demoChip;
        vetlis::MainWindow::PortFinder findPorts = vetlis::AvailablePorts;
        if (const auto chip = vetlis::DemoRequest(taken.mid(1))) {
            demoChip = vetlis::DemoChip(*chip);
            demo = vetlis::StartDemoProgrammer(*chip);
            findPorts = [] { return vetlis::PortsWithDemoProgrammer(vetlis::AvailablePorts()); };
        }
        const auto state = std::make_unique<vetlis::AppState>();
        state->demo = demo.get();
        // The main window creates the help window, hidden, and owns it: it closes
        // with the main window, and closing the main window ends the program.
        vetlis::MainWindow window(*state, findPorts);
        if (demoChip)
            window.SetStartChip(*demoChip);
        window.show();
        return QApplication::exec();
    });
}
