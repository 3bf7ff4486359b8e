#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

namespace Ui {
class TForm2;
}

namespace vetlis {

// The help window: a fixed text on how to work with the programmer. Not modal;
// "Закрыть" and the title-bar close only hide it. It is a window of its own, not
// a transient of the main window, so a window manager lets it stand beside or
// behind the main window; it still goes when the main window is closed.
class TForm2 : public QWidget {
    Q_OBJECT
public:
    explicit TForm2(QWidget* owner = nullptr);
    ~TForm2() override;

    void Button1Click();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> owner_;
    std::unique_ptr<Ui::TForm2> ui;
    bool shownBefore_ = false;
};

} // namespace vetlis
