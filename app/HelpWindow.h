#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

namespace Ui {
class HelpWindow;
}

namespace vetlis {

// The help window: a fixed text on how to work with the programmer. Not modal;
// "Закрыть" and the title-bar close only hide it. It is a window of its own, not
// a transient of the main window, so a window manager lets it stand beside or
// behind the main window; it still goes when the main window is closed.
class HelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget* owner = nullptr);
    ~HelpWindow() override;

    void CloseClicked();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> owner_;
    std::unique_ptr<Ui::HelpWindow> ui;
    bool shownBefore_ = false;
};

} // namespace vetlis
