#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace vetlis {

// What the file dialog is asked with.
struct FileDialogRequest {
    QString Filter;
    int FilterIndex = 1;
    QString FileName;
};

// The file dialog behind "Выбрать". It accepts the name of a file that does not
// exist (the target of a read) and asks nothing about replacing one. FilterIndex
// counts the filters from 1; FileName keeps the last name returned.
class FileDialog {
public:
    QString Filter = QStringLiteral("Intel Hex (*.hex);;Plain binary (*)");
    int FilterIndex = 2;
    QString FileName;

    // False when the person cancels; then FileName and FilterIndex stay.
    bool Choose(QWidget* parent);

    // Answers every dialog instead of the person (tests): a name, or nothing for
    // a cancel. An empty answerer brings the real dialog back.
    using Answerer = std::function<std::optional<QString>(const FileDialogRequest&)>;
    static void SetAnswerer(Answerer answerer);

private:
    std::optional<QString> ShowDialog(QWidget* parent);
};

} // namespace vetlis
