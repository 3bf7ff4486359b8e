/*
 * Joins the numbers in the order given, duplicates included; an empty list gives an empty string.
 */
#include "NumberList.h"

#include <QStringList>

namespace vetlis {

QString NumberList(const std::vector<std::uint64_t>& numbers)
{
    QStringList texts;
    for (const std::uint64_t number : numbers)
        texts.append(QString::number(static_cast<qulonglong>(number)));
    return texts.join(QStringLiteral(", "));
}

} // namespace vetlis
