#pragma once

#include <QString>

#include <functional>

namespace vetlis {

enum MsgDlgType { mtError, mtInformation, mtConfirmation };

enum MsgDlgButton : unsigned { mbOK = 1u << 0, mbYes = 1u << 1, mbNo = 1u << 2 };
using MsgDlgButtons = unsigned;

// The button a box was closed with.
enum ModalResult { mrNone = 0, mrOk = 1, mrYes = 6, mrNo = 7 };

struct MessageBoxRequest {
    QString Caption;
    QString Text;
    MsgDlgType Type = mtError;
    MsgDlgButtons Buttons = mbOK;
};

// Every message of the tool: a modal box centred on the screen with the type's
// standard caption ("Error", "Information", "Confirm") and icon. The help context
// is always 0 and kept only for the call's shape. Returns the modal result.
int MessageDlg(const QString& text, MsgDlgType type, MsgDlgButtons buttons, int helpContext);

// Shows a box with the given caption; MessageDlg and the error box both end here.
int ShowMessageBox(const MessageBoxRequest& request);

// Takes every box instead of the screen and answers it, so that nothing waits
// for a person (tests). An empty answerer brings the real boxes back.
using MessageBoxAnswerer = std::function<int(const MessageBoxRequest&)>;
void SetMessageBoxAnswerer(MessageBoxAnswerer answerer);

} // namespace vetlis
