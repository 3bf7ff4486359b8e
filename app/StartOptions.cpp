#include "StartOptions.h"

#include "options/CommandLine.h"

namespace vetlis {

namespace {

// The set-up's options as the option table gives them to the production
// window, so that one added there is named here too.
QString SetUpOptionNames()
{
    QStringList names = ProductionWindowOptions();
    names.removeAll(QStringLiteral("--emulate"));
    names.removeAll(QStringLiteral("--programmers"));
    QString text = QStringLiteral("  IMAGE");
    QString line = text;
    for (const QString& name : names) {
        if (line.size() + 2 + name.size() > 78) {
            text += QStringLiteral(",\n ");
            line = QStringLiteral(" ");
        } else {
            text += QStringLiteral(",");
            line += QStringLiteral(",");
        }
        text += QLatin1Char(' ') + name;
        line += QLatin1Char(' ') + name;
    }
    return text + QLatin1Char('\n');
}

QString Usage()
{
    return QStringLiteral(
               "Usage: vetlis [--emulate[=FAMILY:SIZE]] [Qt options]\n"
               "       vetlis --production [--emulate[=FAMILY:SIZE] [--programmers K]] [Qt options]\n"
               "              [IMAGE] [options of vetlis-cli produce]\n"
               "       vetlis --buffer [--emulate[=FAMILY:SIZE]] [FILE] [Qt options]\n"
               "Window for the Vetlis serial EEPROM programmer.\n"
               "\n"
               "  --buffer                 the buffer window: the chip's bytes to look at, edit,\n"
               "                           compare with every difference listed, and write\n"
               "                           back; FILE (Intel HEX or binary) opened into it\n"
               "  --production             the production window: several programmers write\n"
               "                           one image, each chip with its serial number\n"
               "  --programmers K          with --production --emulate: K emulated programmers\n"
               "                           that take a finished chip out and put a blank one in\n")
        + SetUpOptionNames()
        + QStringLiteral(
               "                           with --production: the line's set-up for this start,\n"
               "                           read as vetlis-cli produce reads them (see\n"
               "                           vetlis-cli produce --help); the saved set-up is\n"
               "                           left as it was. Space then runs the line\n"
               "  --emulate[=FAMILY:SIZE]  demo mode: an emulated programmer holding a chip\n"
               "                           of that family and size (default 24:64) stands\n"
               "                           in for COM1, listed as \"COM1 (эмулятор)\", and the\n"
               "                           family and size lists start on that chip\n"
               "  -h, --help               this help\n"
               "  --version                the version\n"
               "\n"
               "vetlis-cli does the same work from a terminal; see vetlis-cli --help.\n");
}

} // namespace

std::optional<QString> StartupText(const QStringList& arguments)
{
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("--version"))
            return QStringLiteral("vetlis " VETLIS_VERSION "\n");
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
            return Usage();
    }
    return std::nullopt;
}

} // namespace vetlis
