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
        const QString masked = MaskPassword(text);
        if (masked != text)
            std::memcpy(argv[i], masked.toLatin1().constData(), std::strlen(argv[i]));
    }
}

} // namespace vetlis
