#include "HelpForm.h"

#include "FormLook.h"
#include "HandlerBoundary.h"
#include "ui_help.h"

namespace vetlis {

namespace {

constexpr int FormFontPixels = 11;
constexpr int HelpTextFontPixels = 19;

} // namespace

TForm2::TForm2(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::TForm2>())
{
    ui->setupUi(this);
    MakeFixedSizeWindow(*this);
    UseFormFont(*this, FormFontPixels);
    SetFontPixelSize(*ui->Memo1, HelpTextFontPixels);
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
    QWidget* owner = parentWidget();
    if (owner != nullptr && owner->isVisible())
        owner->activateWindow();
    QWidget::hideEvent(event);
}

} // namespace vetlis
