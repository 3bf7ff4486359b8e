// Writes vetlis-cli's manual page: the prose from its template, the option
// lists from the table the parser and --help read, so the three never differ.
#include "options/CommandLine.h"

#include <QFile>

#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s TEMPLATE OUTPUT\n", argv[0]);
        return 64;
    }
    QFile source(QString::fromLocal8Bit(argv[1]));
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], qPrintable(source.errorString()));
        return 1;
    }
    QString page = QString::fromUtf8(source.readAll());
    page.replace(QStringLiteral("@PRODUCTION_OPTIONS@"), vetlis::ManualOptions(true));
    page.replace(QStringLiteral("@OPTIONS@"), vetlis::ManualOptions(false));
    QFile target(QString::fromLocal8Bit(argv[2]));
    if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate) || target.write(page.toUtf8()) < 0) {
        std::fprintf(stderr, "%s: %s\n", argv[2], qPrintable(target.errorString()));
        return 1;
    }
    return 0;
}
