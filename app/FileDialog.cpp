#include "FileDialog.h"

#include "LocalisedFileListing.h"
#include "StartFolder.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QListView>
#include <QLocale>
#include <QSplitter>
#include <QTreeView>

#include <algorithm>

namespace vetlis {

namespace {

FileDialog::Answerer& CurrentAnswerer()
{
    static FileDialog::Answerer answerer;
    return answerer;
}

// The name column is never narrower than this, so that a name shows enough to
// be told from its neighbours.
constexpr int NarrowestNameColumn = 160;

// Size, type and date as wide as what they hold once the folder is listed, the
// name in the room left, and the dialog wider when that room is too small.
void KeepColumnsWhole(QFileDialog& dialog)
{
    auto* listing = dialog.findChild<QFileSystemModel*>();
    auto* view = dialog.findChild<QTreeView*>();
    if (listing == nullptr || view == nullptr)
        return;
    QObject::connect(listing, &QFileSystemModel::directoryLoaded, &dialog, [&dialog, view] {
        QHeaderView* header = view->header();
        int others = 0;
        for (int column = 1; column < header->count(); ++column) {
            view->resizeColumnToContents(column);
            others += header->isSectionHidden(column) ? 0 : header->sectionSize(column);
        }
        const int nameRoom = view->viewport()->width() - others;
        if (nameRoom < NarrowestNameColumn)
            dialog.resize(dialog.width() + NarrowestNameColumn - nameRoom, dialog.height());
        header->resizeSection(0, std::max(nameRoom, NarrowestNameColumn));
    });
}

// The places on the left ("Компьютер", the home folder) as wide as their names.
void KeepPlacesWhole(QFileDialog& dialog)
{
    auto* places = dialog.findChild<QListView*>(QStringLiteral("sidebar"));
    auto* splitter = dialog.findChild<QSplitter*>(QStringLiteral("splitter"));
    if (places == nullptr || splitter == nullptr || splitter->count() != 2)
        return;
    const int wanted = places->sizeHintForColumn(0) + 2 * places->frameWidth() + places->spacing() + 4;
    QList<int> sizes = splitter->sizes();
    if (sizes.at(0) >= wanted)
        return;
    sizes[1] -= std::min(wanted - sizes.at(0), std::max(0, sizes.at(1) - NarrowestNameColumn));
    sizes[0] = wanted;
    splitter->setSizes(sizes);
}

} // namespace

void FileDialog::SetAnswerer(Answerer answerer)
{
    CurrentAnswerer() = std::move(answerer);
}

bool FileDialog::Choose(QWidget* parent)
{
    const std::optional<QString> chosen = CurrentAnswerer()
        ? CurrentAnswerer()(FileDialogRequest{Filter, FilterIndex, FileName})
        : ShowDialog(parent);
    if (!chosen)
        return false;
    FileName = *chosen;
    return true;
}

std::optional<QString> FileDialog::ShowDialog(QWidget* parent)
{
    const QStringList filters = Filter.split(QStringLiteral(";;"));
    // The folder is listed on this thread as soon as the dialog is made, so it
    // must be one that answers; an earlier name in a refused folder is not offered.
    const QString folder = StartFolder(FileName);
    QFileDialog dialog(parent, QString(), folder);
    // Sizes, types and dates as the rest of the window speaks, whatever the system's language.
    dialog.setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    dialog.setProxyModel(new LocalisedFileListing(dialog.locale(), &dialog));
    KeepColumnsWhole(dialog);
    KeepPlacesWhole(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(filters);
    if (FilterIndex >= 1 && FilterIndex <= filters.size())
        dialog.selectNameFilter(filters.at(FilterIndex - 1));
    if (!FileName.isEmpty() && QFileInfo(FileName).absolutePath() == folder)
        dialog.selectFile(FileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    // Like the system dialog, the filter the person ended with is the next one shown.
    if (const qsizetype shown = filters.indexOf(dialog.selectedNameFilter()); shown >= 0)
        FilterIndex = static_cast<int>(shown) + 1;
    return dialog.selectedFiles().constFirst();
}

} // namespace vetlis
