#pragma once

#include "app/MessageDlg.h"

#include <QList>

#include <functional>

namespace vetlis::test {

// Takes every message box while it lives: records it and answers at once, so no
// test waits on a modal box. Questions get the answer set here.
class MessageRecorder {
public:
    MessageRecorder()
    {
        SetMessageBoxAnswerer([this](const MessageBoxRequest& request) { return Answer(request); });
    }
    ~MessageRecorder() { SetMessageBoxAnswerer({}); }
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    QList<MessageBoxRequest> Boxes;
    int AnswerToQuestions = mrYes;
    // Runs while a box is up, to look at the window as the person would see it.
    std::function<void(const MessageBoxRequest&)> WhileShown;

private:
    int Answer(const MessageBoxRequest& request)
    {
        Boxes.append(request);
        if (WhileShown)
            WhileShown(request);
        return request.Type == mtConfirmation ? AnswerToQuestions : mrOk;
    }
};

} // namespace vetlis::test
