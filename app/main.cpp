#include "AppState.h"
#include "DemoProgrammer.h"
#include "ErrorBox.h"
#include "MainForm.h"

#include "link/PortNames.h"

#include <QApplication>

#include <exception>
#include <memory>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    try {
        std::unique_ptr<vetlis::emu::Emulator> demo;
        QList<vetlis::PortChoice> ports = vetlis::AvailablePorts();
        if (const auto chip = vetlis::DemoRequest(QApplication::arguments().mid(1))) {
            demo = vetlis::StartDemoProgrammer(*chip);
            ports = vetlis::PortsWithDemoProgrammer(ports, *demo);
        }
        const auto state = std::make_unique<vetlis::AppState>();
        // The main window creates the help window, hidden, as its own child: it
        // closes with the main window, and closing the main window ends the program.
        vetlis::TForm1 form1(*state, ports);
        form1.show();
        return application.exec();
    } catch (const std::exception& error) {
        vetlis::ShowException(QString::fromUtf8(error.what()));
    }
    return 0;
}
