#include "HelpWindow.h"

#include "EnterKey.h"
#include "FormLook.h"
#include "HandlerBoundary.h"
#include "ui_HelpWindow.h"

#include <QEvent>

namespace vetlis {

namespace {

constexpr int FormFontPixels = 11;
constexpr int HelpTextFontPixels = 19;

} // namespace

HelpWindow::HelpWindow(QWidget* owner) : owner_(owner), ui(std::make_unique<Ui::HelpWindow>())
{
    ui->setupUi(this);
    // Closing the main window ends the program even while this one is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    if (owner_ != nullptr)
        owner_->installEventFilter(this);
    MakeFixedSizeWindow(*this);
    UseFormFont(*this, FormFontPixels);
    SetFontPixelSize(*ui->helpText, HelpTextFontPixels);
    LetEnterPressButtons(*this);
    connect(ui->closeButton, &QPushButton::clicked, this, [this] { CloseClicked(); });
}

HelpWindow::~HelpWindow() = default;

void HelpWindow::CloseClicked()
{
    AtHandlerBoundary([this] { hide(); });
}

void HelpWindow::showEvent(QShowEvent* event)
{
    // Later showings keep the place where the person left the window.
    if (!shownBefore_) {
        shownBefore_ = true;
        CentreOnScreen(*this);
    }
    ui->closeButton->setFocus();
    QWidget::showEvent(event);
}

void HelpWindow::hideEvent(QHideEvent* event)
{
    // However the window is hidden, the person is back in the main window; not
    // every platform hands the focus back by itself.
    if (owner_ != nullptr && owner_->isVisible())
        owner_->activateWindow();
    QWidget::hideEvent(event);
}

bool HelpWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The main window closed (a hide from the program, not the window system's
    // minimise): the help goes with it.
    if (watched == owner_ && event->type() == QEvent::Hide && !event->spontaneous())
        hide();
    return QWidget::eventFilter(watched, event);
}

} // namespace vetlis
