#include "HiddenPasswords.h"

#include "production/database/ConnectionText.h"

#include <QByteArray>
#include <QString>

#include <cstring>

namespace vetlis {

void HidePasswords(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        // Byte for byte, so the masked text fits the place of the original.
        const QString text = QString::fromLatin1(argv[i]);
        // --counter=URI is one argument: its value is masked as the URI alone would be.
        const qsizetype value = text.startsWith(QLatin1String("--")) ? text.indexOf(QLatin1Char('=')) + 1 : 0;
        const QString masked = text.left(value) + MaskPassword(text.mid(value));
        if (masked != text)
            std::memcpy(argv[i], masked.toLatin1().constData(), std::strlen(argv[i]));
    }
}

} // namespace vetlis
