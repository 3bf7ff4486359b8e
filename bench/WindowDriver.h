#pragma once

#include "app/AppState.h"
#include "app/FileDialog.h"
#include "app/MainWindow.h"
#include "app/MessageBoxes.h"
#include "link/PortNames.h"

#include <QApplication>
#include <QComboBox>
#include <QList>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace vetlis::bench {

// The main window driven as a person would, for a benchmark: its port list
// offers the given ports, every message box is kept and answered OK or Yes,
// and the file dialog answers with the names queued for it.
class WindowDriver {
public:
    explicit WindowDriver(const QList<PortChoice>& ports) : window(*state, [ports] { return ports; })
    {
        SetMessageBoxAnswerer([this](const MessageBoxRequest& request) {
            Boxes.append(request.Text);
            return request.Kind == BoxKind::Question ? BoxAnswer::Yes : BoxAnswer::Ok;
        });
        FileDialog::SetAnswerer([this](const FileDialogRequest&) -> std::optional<QString> {
            if (fileAnswers_.isEmpty())
                return std::nullopt;
            return fileAnswers_.takeFirst();
        });
    }
    ~WindowDriver()
    {
        FileDialog::SetAnswerer({});
        SetMessageBoxAnswerer({});
    }
    WindowDriver(const WindowDriver&) = delete;
    WindowDriver& operator=(const WindowDriver&) = delete;

    bool ShowActive()
    {
        window.show();
        return QTest::qWaitFor([this] { return QApplication::activeWindow() == &window; });
    }

    QComboBox* List(const char* name) const { return window.findChild<QComboBox*>(QString::fromLatin1(name)); }
    QPushButton* Button(const char* name) const
    {
        return window.findChild<QPushButton*>(QString::fromLatin1(name));
    }

    // Picks an item with the keyboard, so that the list's own change signal fires.
    static void Choose(QComboBox* list, int index)
    {
        QTest::keyClick(list, Qt::Key_Home);
        for (int i = 0; i < index; ++i)
            QTest::keyClick(list, Qt::Key_Down);
    }

    // Chooses name with the file dialog through "Выбрать".
    void ChooseFile(const QString& name)
    {
        fileAnswers_.append(name);
        QTest::mouseClick(Button("chooseFileButton"), Qt::LeftButton);
    }

    QStringList Boxes;
    std::unique_ptr<AppState> state = std::make_unique<AppState>();
    MainWindow window;

private:
    QList<QString> fileAnswers_;
};

} // namespace vetlis::bench
