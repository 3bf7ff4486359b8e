#pragma once

#include "app/MessageBoxes.h"

#include <QList>
#include <QMetaType>

#include <functional>

Q_DECLARE_METATYPE(vetlis::BoxKind)
Q_DECLARE_METATYPE(vetlis::BoxAnswer)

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
    BoxAnswer AnswerToQuestions = BoxAnswer::Yes;
    // Runs while a box is up, to look at the window as the person would see it.
    std::function<void(const MessageBoxRequest&)> WhileShown;

private:
    BoxAnswer Answer(const MessageBoxRequest& request)
    {
        Boxes.append(request);
        if (WhileShown)
            WhileShown(request);
        return request.Kind == BoxKind::Question ? AnswerToQuestions : BoxAnswer::Ok;
    }
};

} // namespace vetlis::test
