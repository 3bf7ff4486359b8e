/*
 * Asks for a file to open and keeps the chosen name and filter as the starting point of the next
 * call. Execute takes the name from the answerer if one is set, otherwise from a modal
 * QFileDialog.
 */
#include "OpenDialog.h"

#include <QFileDialog>

namespace vetlis {

namespace {

OpenDialog::Answerer& CurrentAnswerer()
{
    static OpenDialog::Answerer answerer;
    return answerer;
}

} // namespace

void OpenDialog::SetAnswerer(Answerer answerer)
{
    CurrentAnswerer() = std::move(answerer);
}

bool OpenDialog::Execute(QWidget* parent)
{
    const std::optional<QString> chosen = CurrentAnswerer()
        ? CurrentAnswerer()(OpenDialogRequest{Filter, FilterIndex, FileName})
        : ExecDialog(parent);
    // A cancelled dialog leaves both FileName and FilterIndex as they were.
    if (!chosen)
        return false;
    FileName = *chosen;
    return true;
}

std::optional<QString> OpenDialog::ExecDialog(QWidget* parent)
{
    const QStringList filters = Filter.split(QStringLiteral(";;"));
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(filters);
    // FilterIndex counts from 1: with three filters, 2 selects filters.at(1), while 0 or 4 selects
    // nothing and leaves the dialog's own first choice.
    if (FilterIndex >= 1 && FilterIndex <= filters.size())
        dialog.selectNameFilter(filters.at(FilterIndex - 1));
    if (!FileName.isEmpty())
        dialog.selectFile(FileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    // Like the system dialog, the filter the person ended with is the next one shown.
    if (const qsizetype shown = filters.indexOf(dialog.selectedNameFilter()); shown >= 0)
        FilterIndex = static_cast<int>(shown) + 1;
    return dialog.selectedFiles().constFirst();
}

} // namespace vetlis
