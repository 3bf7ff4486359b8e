/*
 * Looks through the command line for a request that is answered with text alone, the version or
 * the help, and hands that text back to the caller without printing it.
 */
#include "StartOptions.h"

namespace vetlis {

// Empty means that neither was asked for. The first match in the order given decides: with
// --version before --help the result is the version, and the other way round the help.
std::optional<QString> StartupText(const QStringList& arguments)
{
    for (const QString& argument : arguments) {
        // The version macro must expand to a string literal, because it is joined to its
        // neighbours at compile time.
        if (argument == QLatin1String("--version"))
            return QStringLiteral("vetlis " VETLIS_VERSION "\n");
        // Arguments are compared whole and with case, so --HELP or --help=x does not match. An
        // argument's place is not considered either: --help standing after --log still brings up
        // the help.
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
            return QStringLiteral(
                "Usage: vetlis [--emulate[=FAMILY:SIZE]] [Qt options]\n"
                "       vetlis --production [--emulate[=FAMILY:SIZE] [--programmers K]] [Qt options]\n"
                "              [IMAGE] [--format bin|hex] [--family F --size S]\n"
                "              [--serial ADDR:LEN:START[:be]] [--counter C] [--counter-name N]\n"
                "              [--log L] [--port P]...\n"
                "       vetlis --buffer [--emulate[=FAMILY:SIZE]] [FILE] [Qt options]\n"
                "Window for the Vetlis serial EEPROM programmer.\n"
                "\n"
                "  --buffer                 the buffer window: the chip's bytes to look at, edit,\n"
                "                           compare with every difference listed, and write\n"
                "                           back; FILE (Intel HEX or binary) opened into it\n"
                "  --production             the production window: several programmers write\n"
                "                           one image, each chip with its serial number\n"
                "  --programmers K          with --production --emulate: K emulated programmers\n"
                "                           that take a finished chip out and put a blank one in\n"
                "  IMAGE, --format, --family, --size, --serial, --counter, --counter-name,\n"
                "  --log, --port\n"
                "                           with --production: the line's set-up for this start,\n"
                "                           as vetlis-cli produce takes them; the saved set-up\n"
                "                           is left as it was. Space then runs the line\n"
                "  --emulate[=FAMILY:SIZE]  demo mode: an emulated programmer holding a chip\n"
                "                           of that family and size (default 24:64) stands\n"
                "                           in for COM1, listed as \"COM1 (эмулятор)\", and the\n"
                "                           family and size lists start on that chip\n"
                "  -h, --help               this help\n"
                "  --version                the version\n"
                "\n"
                "vetlis-cli does the same work from a terminal; see vetlis-cli --help.\n");
    }
    // Other arguments, unknown ones included, are passed over without complaint; judging them is
    // left to the caller.
    return std::nullopt;
}

} // namespace vetlis
