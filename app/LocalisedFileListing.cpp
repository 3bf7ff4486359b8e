/*
 * Sits between a file system model and its view and rewrites the size and date texts in the given
 * locale, passing other data through.
 */
#include "LocalisedFileListing.h"

#include <QFileSystemModel>

namespace vetlis {

namespace {

// Column numbers as QFileSystemModel lays them out: name 0, size 1, type 2, date 3.
constexpr int SizeColumn = 1;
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
    // The file model understands only its own indexes, so the proxy's index is translated before
    // it is asked anything.
    const QModelIndex file = mapToSource(index);
    // Folders skip this branch and keep the text the source model gives them.
    if (index.column() == SizeColumn && !files->isDir(file))
        return locale_.formattedDataSize(files->size(file));
    if (index.column() == DateColumn)
        return locale_.toString(files->lastModified(file), QLocale::ShortFormat);
    return QIdentityProxyModel::data(index, role);
}

} // namespace vetlis
