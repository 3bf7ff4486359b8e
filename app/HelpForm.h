#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class TForm2;
}

namespace vetlis {

// The help window: a fixed text on how to work with the programmer. Not modal;
// "Закрыть" and the title-bar close only hide it.
class TForm2 : public QWidget {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);
    ~TForm2() override;

    void Button1Click();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::unique_ptr<Ui::TForm2> ui;
    bool shownBefore_ = false;
};

} // namespace vetlis
