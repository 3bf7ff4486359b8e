#include "RegexJit.h"

#include <QByteArray>
#include <QtGlobal>

namespace vetlis {

void TurnOffRegexJitOnWindows()
{
#ifdef Q_OS_WIN
    // Qt reads this once, when it compiles its first pattern.
    qputenv("QT_ENABLE_REGEXP_JIT", QByteArrayLiteral("0"));
#endif
}

} // namespace vetlis
