#pragma once

#include "app/OpenDialog.h"

#include <QList>

#include <optional>

namespace vetlis::test {

// Answers the file dialog while it lives: the next queued name, or a cancel when
// none is left. Every request is kept.
class DialogAnswerer {
public:
    DialogAnswerer()
    {
        OpenDialog::SetAnswerer([this](const OpenDialogRequest& request) {
            Requests.append(request);
            return Answers.isEmpty() ? std::nullopt : Answers.takeFirst();
        });
    }
    ~DialogAnswerer() { OpenDialog::SetAnswerer({}); }
    DialogAnswerer(const DialogAnswerer&) = delete;
    DialogAnswerer& operator=(const DialogAnswerer&) = delete;

    QList<std::optional<QString>> Answers;
    QList<OpenDialogRequest> Requests;
};

} // namespace vetlis::test
