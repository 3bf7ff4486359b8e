#include "AppState.h"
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
        const auto state = std::make_unique<vetlis::AppState>();
        // The main window creates the help window, hidden, as its own child: it
        // closes with the main window, and closing the main window ends the program.
        vetlis::TForm1 form1(*state, vetlis::AvailablePorts());
        form1.show();
        return application.exec();
    } catch (const std::exception& error) {
        vetlis::ShowException(QString::fromUtf8(error.what()));
    }
    return 0;
}
