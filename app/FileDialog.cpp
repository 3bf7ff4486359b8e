#include "FileDialog.h"

#include "LocalisedFileListing.h"
#include "StartFolder.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLocale>
#include <QTreeView>

namespace vetlis {

namespace {

FileDialog::Answerer& CurrentAnswerer()
{
    static FileDialog::Answerer answerer;
    return answerer;
}

// Size, type and date as wide as what they hold once the folder is listed, and
// the dialog wider by what they then lack; the name takes the rest.
void KeepColumnsWhole(QFileDialog& dialog)
{
    auto* listing = dialog.findChild<QFileSystemModel*>();
    auto* view = dialog.findChild<QTreeView*>();
    if (listing == nullptr || view == nullptr)
        return;
    QObject::connect(listing, &QFileSystemModel::directoryLoaded, &dialog, [&dialog, view] {
        QHeaderView* header = view->header();
        int wanted = 0;
        for (int column = 0; column < header->count(); ++column) {
            if (column > 0)
                view->resizeColumnToContents(column);
            wanted += column == 0 ? header->sectionSizeHint(0) : header->sectionSize(column);
        }
        const int lacking = wanted - view->viewport()->width();
        if (lacking > 0)
            dialog.resize(dialog.width() + lacking, dialog.height());
    });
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
