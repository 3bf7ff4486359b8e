#pragma once

#include "app/FileDialog.h"

#include <QList>

#include <optional>

namespace vetlis::test {

// Answers the file dialog while it lives: the next queued name, or a cancel when
// none is left. Every request is kept.
class DialogAnswerer {
public:
    DialogAnswerer()
    {
        FileDialog::SetAnswerer([this](const FileDialogRequest& request) {
            Requests.append(request);
            return Answers.isEmpty() ? std::nullopt : Answers.takeFirst();
        });
    }
    ~DialogAnswerer() { FileDialog::SetAnswerer({}); }
    DialogAnswerer(const DialogAnswerer&) = delete;
    DialogAnswerer& operator=(const DialogAnswerer&) = delete;

    QList<std::optional<QString>> Answers;
    QList<FileDialogRequest> Requests;
};

} // namespace vetlis::test
