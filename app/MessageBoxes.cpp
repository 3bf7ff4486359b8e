#include "MessageBoxes.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QTimer>

namespace vetlis {

namespace {

// A title bar holds the window's icon and up to three buttons (minimise,
// maximise, close) beside the caption, each about as wide as the bar is high,
// plus the frame's padding; a bar is a little higher than its text.
constexpr int TitleBarControls = 4;
constexpr int TitleBarPadding = 24;
// How soon a box's text follows what it is about.
constexpr int TextFollowMs = 200;

MessageBoxAnswerer& Answerer()
{
    static MessageBoxAnswerer answerer;
    return answerer;
}

QString StandardCaption(BoxKind kind)
{
    switch (kind) {
    case BoxKind::Error:
        return QStringLiteral("Error");
    case BoxKind::Information:
        return QStringLiteral("Information");
    case BoxKind::Question:
        return QStringLiteral("Confirm");
    }
    return {};
}

QMessageBox::Icon StandardIcon(BoxKind kind)
{
    switch (kind) {
    case BoxKind::Error:
        return QMessageBox::Critical;
    case BoxKind::Information:
        return QMessageBox::Information;
    case BoxKind::Question:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// QMessageBox fixes its own size from its text each time it is shown, so a
// minimum width set on the box is undone; a spacer across its layout holds.
void KeepCaptionWhole(QMessageBox& box)
{
    auto* layout = qobject_cast<QGridLayout*>(box.layout());
    if (layout == nullptr)
        return;
    QFont titleFont = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    titleFont.setBold(true);
    const int width = BoxWidthForCaption(box.windowTitle(), titleFont);
    layout->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), layout->rowCount(), 0, 1,
                    layout->columnCount());
}

BoxAnswer ExecBox(const MessageBoxRequest& request)
{
    // No parent: the box is centred on the screen and blocks the whole application.
    QMessageBox box(StandardIcon(request.Kind), request.Caption, request.Text);
    QPushButton* ok = nullptr;
    QPushButton* yes = nullptr;
    QPushButton* no = nullptr;
    if (request.Kind == BoxKind::Question) {
        yes = box.addButton(request.YesText, QMessageBox::YesRole);
        no = box.addButton(request.NoText, QMessageBox::NoRole);
    } else {
        ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    }
    // Escape and the title-bar close answer as the safe button does.
    box.setEscapeButton(no != nullptr ? no : ok);
    box.setDefaultButton(yes != nullptr ? yes : ok);
    KeepCaptionWhole(box);
    QTimer follow;
    if (request.TextNow) {
        QObject::connect(&follow, &QTimer::timeout, &box, [&] {
            if (const QString now = request.TextNow(); now != box.text())
                box.setText(now);
        });
        follow.start(TextFollowMs);
    }
    box.exec();

    const auto* clicked = box.clickedButton();
    if (clicked != nullptr && clicked == yes)
        return BoxAnswer::Yes;
    if (clicked != nullptr && clicked == no)
        return BoxAnswer::No;
    if (clicked != nullptr && clicked == ok)
        return BoxAnswer::Ok;
    return BoxAnswer::None;
}

} // namespace

int BoxWidthForCaption(const QString& caption, const QFont& titleFont)
{
    const QFontMetrics metrics(titleFont);
    return metrics.horizontalAdvance(caption) + TitleBarControls * (metrics.height() + 4) + TitleBarPadding;
}

void SetMessageBoxAnswerer(MessageBoxAnswerer answerer)
{
    Answerer() = std::move(answerer);
}

BoxAnswer ShowMessageBox(const MessageBoxRequest& request)
{
    if (Answerer())
        return Answerer()(request);
    return ExecBox(request);
}

BoxAnswer ShowBox(const QString& text, BoxKind kind, std::function<QString()> textNow)
{
    MessageBoxRequest request{StandardCaption(kind), text, kind};
    request.TextNow = std::move(textNow);
    return ShowMessageBox(request);
}

BoxAnswer ShowRussianBox(const QString& text, BoxKind kind, std::function<QString()> textNow)
{
    const QString caption = kind == BoxKind::Error         ? QStringLiteral("Ошибка")
                            : kind == BoxKind::Information ? QStringLiteral("Сообщение")
                                                           : QStringLiteral("Подтверждение");
    MessageBoxRequest request{caption, text, kind, QStringLiteral("&Да"), QStringLiteral("&Нет")};
    request.TextNow = std::move(textNow);
    return ShowMessageBox(request);
}

} // namespace vetlis
