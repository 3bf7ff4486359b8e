#include "Runner.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vetlis-cli"));
    return vetlis::RunCli(QCoreApplication::arguments().mid(1));
}
