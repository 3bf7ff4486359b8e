#include "HelpForm.h"

#include "EnterKey.h"
#include "FormLook.h"
#include "HandlerBoundary.h"
#include "ui_help.h"

#include <QEvent>

namespace vetlis {

namespace {

constexpr int FormFontPixels = 11;
constexpr int HelpTextFontPixels = 19;

} // namespace

TForm2::TForm2(QWidget* owner) : owner_(owner), ui(std::make_unique<Ui::TForm2>())
{
    ui->setupUi(this);
    // Closing the main window ends the program even while this one is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    if (owner_ != nullptr)
        owner_->installEventFilter(this);
    MakeFixedSizeWindow(*this);
    UseFormFont(*this, FormFontPixels);
    SetFontPixelSize(*ui->Memo1, HelpTextFontPixels);
    LetEnterPressButtons(*this);
    connect(ui->Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
}

TForm2::~TForm2() = default;

void TForm2::Button1Click()
{
    AtHandlerBoundary([this] { hide(); });
}

void TForm2::showEvent(QShowEvent* event)
{
    // Later showings keep the place where the person left the window.
    if (!shownBefore_) {
        shownBefore_ = true;
        CentreOnScreen(*this);
    }
    ui->Button1->setFocus();
    QWidget::showEvent(event);
}

void TForm2::hideEvent(QHideEvent* event)
{
    // However the window is hidden, the person is back in the main window; not
    // every platform hands the focus back by itself.
    if (owner_ != nullptr && owner_->isVisible())
        owner_->activateWindow();
    QWidget::hideEvent(event);
}

bool TForm2::eventFilter(QObject* watched, QEvent* event)
{
    // The main window closed (a hide from the program, not the window system's
    // minimise): the help goes with it.
    if (watched == owner_ && event->type() == QEvent::Hide && !event->spontaneous())
        hide();
    return QWidget::eventFilter(watched, event);
}

} // namespace vetlis
