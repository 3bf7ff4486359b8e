#include "LocalisedFileListing.h"

#include "ByteCount.h"

#include <QFileSystemModel>

namespace vetlis {

namespace {

constexpr int SizeColumn = 1;
constexpr int TypeColumn = 2;
constexpr int DateColumn = 3;

} // namespace

LocalisedFileListing::LocalisedFileListing(const QLocale& locale, QObject* parent)
    : QIdentityProxyModel(parent), locale_(locale)
{
}

QVariant LocalisedFileListing::data(const QModelIndex& index, int role) const
{
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (role != Qt::DisplayRole || files == nullptr || !index.isValid())
        return QIdentityProxyModel::data(index, role);
    const QModelIndex file = mapToSource(index);
    if (index.column() == SizeColumn && !files->isDir(file))
        return FileSizeText(files->size(file), locale_);
    // Qt's own Russian texts lack the word for a folder's type.
    if (index.column() == TypeColumn && files->isDir(file))
        return QStringLiteral("Папка");
    if (index.column() == DateColumn)
        return locale_.toString(files->lastModified(file), QLocale::ShortFormat);
    return QIdentityProxyModel::data(index, role);
}

} // namespace vetlis
