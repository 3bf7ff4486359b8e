/*
 * Builds one icon from pixmaps at fixed sizes, taking each size from one of two SVG drawings.
 */
#include "AppIcon.h"

namespace vetlis {

QIcon ApplicationIcon()
{
    const QIcon small(QStringLiteral(":/icons/vetlis-24.svg"));
    const QIcon large(QStringLiteral(":/icons/vetlis.svg"));
    QIcon icon;
    for (const int side : {16, 22, 24})
        icon.addPixmap(small.pixmap(side, side));
    for (const int side : {32, 48, 64, 128, 256})
        icon.addPixmap(large.pixmap(side, side));
    return icon;
}

} // namespace vetlis
