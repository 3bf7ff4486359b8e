/*
 * Builds modal message boxes from a request and turns the button that closed one into a
 * ModalResult. MessageDlg adds the type's caption and goes through ShowMessageBox, which asks the
 * installed answerer first and runs a real QMessageBox in ExecBox when there is none. The answerer
 * is a single static, so setting it affects every later box.
 */
#include "MessageDlg.h"

#include <QMessageBox>
#include <QPushButton>

namespace vetlis {

namespace {

MessageBoxAnswerer& Answerer()
{
    static MessageBoxAnswerer answerer;
    return answerer;
}

QString StandardCaption(MsgDlgType type)
{
    switch (type) {
    case mtError:
        return QStringLiteral("Error");
    case mtInformation:
        return QStringLiteral("Information");
    case mtConfirmation:
        return QStringLiteral("Confirm");
    }
    return {};
}

QMessageBox::Icon StandardIcon(MsgDlgType type)
{
    switch (type) {
    case mtError:
        return QMessageBox::Critical;
    case mtInformation:
        return QMessageBox::Information;
    case mtConfirmation:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

int ExecBox(const MessageBoxRequest& request)
{
    // No parent: the box is centred on the screen and blocks the whole application.
    QMessageBox box(StandardIcon(request.Type), request.Caption, request.Text);
    // A button that was not asked for stays null, and the choices below rely on it: mbYes | mbNo
    // leaves ok null, so Escape gives No and Enter gives Yes.
    QPushButton* ok = nullptr;
    QPushButton* yes = nullptr;
    QPushButton* no = nullptr;
    if (request.Buttons & mbYes)
        yes = box.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
    if (request.Buttons & mbNo)
        no = box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
    if (request.Buttons & mbOK)
        ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    // Escape and the title-bar close answer as the safe button does.
    box.setEscapeButton(no != nullptr ? no : ok);
    box.setDefaultButton(yes != nullptr ? yes : ok);
    box.exec();

    // For buttons added by text and role the return value of exec() is opaque, so the answer is
    // found by comparing pointers.
    const auto* clicked = box.clickedButton();
    if (clicked != nullptr && clicked == yes)
        return mrYes;
    if (clicked != nullptr && clicked == no)
        return mrNo;
    if (clicked != nullptr && clicked == ok)
        return mrOk;
    return mrNone;
}

} // namespace

void SetMessageBoxAnswerer(MessageBoxAnswerer answerer)
{
    Answerer() = std::move(answerer);
}

int ShowMessageBox(const MessageBoxRequest& request)
{
    // An empty std::function tests false here.
    if (Answerer())
        return Answerer()(request);
    return ExecBox(request);
}

int MessageDlg(const QString& text, MsgDlgType type, MsgDlgButtons buttons, int /*helpContext*/)
{
    return ShowMessageBox({StandardCaption(type), text, type, buttons});
}

} // namespace vetlis
