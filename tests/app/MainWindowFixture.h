#pragma once

#include "DialogAnswerer.h"
#include "MessageRecorder.h"

#include "app/AppState.h"
#include "app/MainWindow.h"
#include "link/PortNames.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace vetlis::test {

// Picks an item the way a person does with the keyboard, so the list's own
// change signal fires.
inline void Choose(QComboBox* list, int index)
{
    QTest::keyClick(list, Qt::Key_Home);
    for (int i = 0; i < index; ++i)
        QTest::keyClick(list, Qt::Key_Down);
}

// Activation reaches a window some time after it is asked for; this waits until
// the window itself has the focus.
inline bool WaitUntilActive(QWidget* window)
{
    return QTest::qWaitFor([window] { return QApplication::activeWindow() == window; });
}

// A main window on its own state, with message boxes and the file dialog
// answered. Besides "COM1".."COM4" its port list offers one device that does not
// exist, then the given ports.
class MainWindowFixture {
public:
    explicit MainWindowFixture(const QList<PortChoice>& morePorts = {}, const LinkTimings& timings = {})
        : state(std::make_unique<AppState>(timings)), form(*state, [ports = Ports() + morePorts] { return ports; })
    {
    }

    bool ShowActive()
    {
        form.show();
        return WaitUntilActive(&form);
    }

    template <typename Widget>
    Widget* Find(const char* name) const
    {
        return form.findChild<Widget*>(QString::fromLatin1(name));
    }
    QPushButton* Button(const char* name) const { return Find<QPushButton>(name); }
    QComboBox* List(const char* name) const { return Find<QComboBox>(name); }
    QLabel* FileNameLine() const { return Find<QLabel>("fileNameLabel"); }
    QProgressBar* Progress() const { return Find<QProgressBar>("progressBar"); }

    int MissingPortItem() const { return List("portList")->findText(QStringLiteral("ttyGone")); }
    QString MissingPortName() const { return portFolder.filePath(QStringLiteral("ttyGone")); }

    // The enabled state of "i", "Записать", "Сравнить", "Прочитать".
    QList<bool> OperationButtonsEnabled() const
    {
        return {Button("identifyButton")->isEnabled(), Button("writeButton")->isEnabled(),
                Button("compareButton")->isEnabled(), Button("readButton")->isEnabled()};
    }
    void SetOperationButtonsEnabled(const QList<bool>& enabled) const
    {
        Button("identifyButton")->setEnabled(enabled.at(0));
        Button("writeButton")->setEnabled(enabled.at(1));
        Button("compareButton")->setEnabled(enabled.at(2));
        Button("readButton")->setEnabled(enabled.at(3));
    }

    // Operations run on their own thread: this waits until the one under way,
    // if any, has ended and the window has taken its end.
    bool WaitUntilIdle(int milliseconds = 60000)
    {
        return QTest::qWaitFor([this] { return !form.OperationRunning(); }, milliseconds);
    }

    // Clicks an operation's button and waits for the operation's end.
    void RunOperation(const char* button)
    {
        QTest::mouseClick(Button(button), Qt::LeftButton);
        QVERIFY(WaitUntilIdle());
    }

    // Chooses name with the file dialog through "Выбрать".
    void ChooseFile(const QString& name)
    {
        dialog.Answers.append(name);
        QTest::mouseClick(Button("chooseFileButton"), Qt::LeftButton);
    }

    MessageRecorder boxes;
    DialogAnswerer dialog;
    QTemporaryDir portFolder;
    std::unique_ptr<AppState> state;
    MainWindow form;

private:
    QList<PortChoice> Ports() const
    {
        QList<PortChoice> ports;
        for (int n = 1; n <= 4; ++n)
            ports.append({QStringLiteral("COM%1").arg(n), ComPortSystemName(n)});
        ports.append({QStringLiteral("ttyGone"), MissingPortName()});
        return ports;
    }
};

} // namespace vetlis::test
