#pragma once

#include <QString>

#include <functional>

class QFont;

namespace vetlis {

// What a box says, which decides its caption, icon and buttons: an error or a
// result with OK, a question with Yes and No.
enum class BoxKind { Error, Information, Question };

// The button a box was closed with.
enum class BoxAnswer { None, Ok, Yes, No };

struct MessageBoxRequest {
    QString Caption;
    QString Text;
    BoxKind Kind = BoxKind::Error;
    // A question's buttons; the main window's boxes keep the standard "Yes" and "No".
    QString YesText = QStringLiteral("&Yes");
    QString NoText = QStringLiteral("&No");
    // For a box about something that goes on while it is up: the text as it
    // stands now, asked again every moment, so the box never says what is no
    // longer so. Empty: the text stays.
    std::function<QString()> TextNow{};
};

// Every message of the tool: a modal box centred on the screen with the kind's
// standard caption ("Error", "Information", "Confirm") and icon.
BoxAnswer ShowBox(const QString& text, BoxKind kind, std::function<QString()> textNow = {});

// The production window's boxes: Russian captions ("Ошибка", "Сообщение",
// "Подтверждение") and buttons ("Да", "Нет").
BoxAnswer ShowRussianBox(const QString& text, BoxKind kind, std::function<QString()> textNow = {});

// Shows a box with the given caption; ShowBox and the error box both end here.
BoxAnswer ShowMessageBox(const MessageBoxRequest& request);

// The narrowest a box may be so that a window manager's title bar shows its
// caption whole beside the title bar's own buttons.
int BoxWidthForCaption(const QString& caption, const QFont& titleFont);

// Takes every box instead of the screen and answers it, so that nothing waits
// for a person (tests). An empty answerer brings the real boxes back.
using MessageBoxAnswerer = std::function<BoxAnswer(const MessageBoxRequest&)>;
void SetMessageBoxAnswerer(MessageBoxAnswerer answerer);

} // namespace vetlis
