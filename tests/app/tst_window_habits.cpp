// What people at the bench expect of the windows beyond their drawn layout: the
// help window standing on its own, Enter on buttons, the lists' item height, the
// file line that fits its frame, the icon, demo mode and the start-up options.
#include "MainWindowFixture.h"

#include "app/DemoProgrammer.h"
#include "app/FileNameLabel.h"
#include "app/HelpWindow.h"
#include "app/PortComboBox.h"
#include "app/StartOptions.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

using namespace vetlis;
using namespace vetlis::test;

namespace {

// One character, U+2026; three full stops in a shortened text would not match it.
const QString Ellipsis(QChar(0x2026));

// Looks the button up by its object name, and gives null if the help window has no such child.
QPushButton* HelpClose(HelpWindow* help)
{
    return help->findChild<QPushButton*>(QStringLiteral("closeButton"));
}

// One notch of the wheel, down, over the middle of the widget, as the system sends it.
void TurnWheel(QWidget* widget)
{
    // The event needs the point twice, in the widget's coordinates and in the screen's.
    const QPointF at = QPointF(widget->rect().center());
    // The angle is in eighths of a degree, so 120 is 15 degrees, one notch of a common wheel; the
    // minus sign turns it towards the user. The pixel delta stays empty, as for a wheel without
    // fine scrolling.
    QWheelEvent turn(at, widget->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    // sendEvent() returns after the event is handled, so callers can read the list's index on the
    // next line. It needs no real pointer over the widget.
    QApplication::sendEvent(widget, &turn);
}

} // namespace

// Tests that need the ordinary main window each build their own fixture, so no chosen file, focus
// or open help carries over from one to the next. The demo test builds its window itself, and the
// fitting and start-up tests need none.
class WindowHabitsTest : public QObject {
    Q_OBJECT
private slots:
    // A wheel turn over a list changes it only once the list has the focus.
    void wheelChangesOnlyTheFocusedList()
    {
        // The port list must have the focus first: that makes the other three lists the unfocused
        // case and the port list the focused one at the end.
        MainWindowFixture f;
        QVERIFY(f.ShowActive());
        QTRY_VERIFY(f.List("portList")->hasFocus());
        for (const char* name : {"familyList", "sizeList", "formatList"}) {
            QComboBox* list = f.List(name);
            const int before = list->currentIndex();
            TurnWheel(list);
            QCOMPARE(list->currentIndex(), before);
            // The turn must not hand over the focus either, or the next turn of the same wheel
            // would change the list.
            QVERIFY(!list->hasFocus());
        }
        // The chip behind the lists is checked too, since a change there would not have to show in
        // an index.
        QCOMPARE(f.state->chip.ChipSize, 8192u);
        QComboBox* ports = f.List("portList");
        TurnWheel(ports);
        // One notch down moves the focused list one entry on, from index 0 to 1.
        QCOMPARE(ports->currentIndex(), 1);
    }

    void helpWindowStandsOnItsOwn()
    {
        MainWindowFixture f;
        QVERIFY(f.ShowActive());
        // The help window exists before it is first opened, so the pointer can be taken ahead of
        // the click.
        HelpWindow* help = f.form.Help();
        QTest::mouseClick(f.Button("helpButton"), Qt::LeftButton);
        QVERIFY(QTest::qWaitForWindowExposed(help));

        // Not a child and not a transient: the window manager may put it
        // beside or behind the main window.
        QCOMPARE(help->parentWidget(), nullptr);
        // A widget has a window handle only once its native window is made, so this and the next
        // check come after the wait for exposure.
        QVERIFY(help->windowHandle() != nullptr);
        QCOMPARE(help->windowHandle()->transientParent(), nullptr);
        // With this attribute off, an open help window does not count when Qt decides whether the
        // last window has closed, so it cannot keep the program running alone.
        QVERIFY(!help->testAttribute(Qt::WA_QuitOnClose));

        f.form.activateWindow();
        QVERIFY(WaitUntilActive(&f.form));
        QVERIFY2(help->isVisible(), "the main window is used while the help stays open");

        // close() returns true only if the window accepted it; a refusal would leave nothing to
        // learn from the help window's state.
        QVERIFY(f.form.close());
        QVERIFY2(help->isHidden(), "the help window goes with the main window");
    }

    void helpWindowOutlivesAMinimisedMainWindow()
    {
        MainWindowFixture f;
        QVERIFY(f.ShowActive());
        QTest::mouseClick(f.Button("helpButton"), Qt::LeftButton);
        QVERIFY(f.form.Help()->isVisible());
        f.form.showMinimized();
        // The help window is expected not to change, so there is no event to wait for; the pause
        // gives a wrong hiding time to happen.
        QTest::qWait(50);
        QVERIFY(f.form.Help()->isVisible());
    }

    // Qt gives the main Enter key and the keypad's one separate codes, so code that handles one
    // can miss the other.
    void enterPressesTheFocusedButton_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
    }
    void enterPressesTheFocusedButton()
    {
        QFETCH(int, key);
        MainWindowFixture f;
        QVERIFY(f.ShowActive());
        HelpWindow* help = f.form.Help();

        QPushButton* question = f.Button("helpButton");
        // Qt by default presses a button with Space, and with Enter only when it is a default or
        // auto-default button. The test sets the focus and sends the key straight to the button.
        question->setFocus();
        QTest::keyClick(question, Qt::Key(key));
        QVERIFY2(help->isVisible(), "Enter on \"?\" opens the help");
        // focusWidget() speaks for the active window, so the focus in the help window can be
        // checked only once that window is active.
        QVERIFY(WaitUntilActive(help));

        // The help opens with the focus on its closing button, so the same key that opened it also
        // closes it.
        QCOMPARE(QApplication::focusWidget(), HelpClose(help));
        QTest::keyClick(HelpClose(help), Qt::Key(key));
        QVERIFY2(help->isHidden(), "Enter on \"Закрыть\" closes the help");

        // A disabled button stays unpressed, whatever reaches it.
        QPushButton* write = f.Button("writeButton");
        // No file has been chosen in this fixture, so writing is not available. The check makes
        // sure the count below is about a disabled button.
        QVERIFY(!write->isEnabled());
        int clicks = 0;
        // The lambda holds a reference to a local counter. The connection ends with the button,
        // which the fixture destroys as the test returns, so no later click can reach it.
        connect(write, &QPushButton::clicked, this, [&clicks] { ++clicks; });
        QTest::keyClick(write, Qt::Key(key));
        QCOMPARE(clicks, 0);
    }

    void enterChoosesAFile()
    {
        MainWindowFixture f;
        QVERIFY(f.ShowActive());
        QTemporaryDir folder;
        const QString name = folder.filePath(QStringLiteral("enter.bin"));
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("\x01\x02", 2);
        file.close();
        // The answer must be queued before the key press, because the file dialog is asked for
        // while the press is being handled.
        f.dialog.Answers.append(name);
        f.Button("chooseFileButton")->setFocus();
        QTest::keyClick(f.Button("chooseFileButton"), Qt::Key_Return);
        // Both results are read with no wait: the choice is complete when keyClick() returns.
        QCOMPARE(f.FileNameLine()->text(), name);
        QVERIFY(f.Button("writeButton")->isEnabled());
    }

    void listItemsAreThirteenPixelsHigh_data()
    {
        QTest::addColumn<QString>("list");
        for (const char* name : {"portList", "familyList", "sizeList", "formatList"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void listItemsAreThirteenPixelsHigh()
    {
        QFETCH(QString, list);
        MainWindowFixture f;
        QVERIFY(f.ShowActive());
        QComboBox* combo = f.List(list.toLatin1().constData());
        // Row heights are measured in the open list, since the view is laid out for showing only
        // when the popup appears.
        combo->showPopup();
        QAbstractItemView* view = combo->view();
        QVERIFY(QTest::qWaitForWindowExposed(view->window()));
        // A list with one entry or none would make the loop below prove little or nothing.
        QVERIFY(combo->count() > 1);
        for (int row = 0; row < combo->count(); ++row)
            QCOMPARE(view->visualRect(combo->model()->index(row, 0)).height(), 13);
        combo->hidePopup();
    }

    // Each row gives a path, the width in pixels, and whether the path should come back unchanged.
    void pathFits_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("whole");
        const QString deep = QStringLiteral("/home/bench/projects/customer-boards/rev-c/firmware/eeprom/");
        QTest::newRow("short path, whole") << QStringLiteral("/tmp/a.hex") << 367 << true;
        // The folders are 59 characters, repeated to 177, and the name adds 12: 189 characters,
        // far too many for 367 pixels, while the name alone fits easily.
        QTest::newRow("long folders give way") << deep.repeated(3) + QStringLiteral("board-42.hex") << 367 << false;
        QTest::newRow("windows-style name") << QStringLiteral("C:/Users/bench/") + QString(80, QLatin1Char('x'))
                                                   + QStringLiteral("/image.bin") << 200 << false;
        QTest::newRow("name alone too long") << QStringLiteral("/t/") + QString(120, QLatin1Char('n')) + QStringLiteral(".hex")
                                             << 200 << false;
        QTest::newRow("no folder, too long") << QString(120, QLatin1Char('n')) + QStringLiteral(".bin") << 150 << false;
    }
    void pathFits()
    {
        QFETCH(QString, path);
        QFETCH(int, width);
        QFETCH(bool, whole);
        QFont font;
        // A size in pixels keeps the text widths independent of the screen's resolution setting.
        font.setPixelSize(11);
        const QFontMetrics metrics(font);
        const QString shown = FitPath(path, metrics, width);

        // This holds for every row, shortened or not: the result is never wider than the room
        // given.
        QVERIFY2(metrics.horizontalAdvance(shown) <= width, qPrintable(shown));
        if (whole) {
            QCOMPARE(shown, path);
            return;
        }
        QVERIFY(shown.contains(Ellipsis));
        // With no slash lastIndexOf() gives -1, so mid(0) takes the whole path as the name, as in
        // the row without a folder.
        const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
        // If the name fits, the cut falls among the folders: the text still starts with "/h" or
        // "C:" and ends with a slash and the full name.
        if (metrics.horizontalAdvance(name) < width) {
            QVERIFY2(shown.endsWith(QLatin1Char('/') + name), qPrintable(shown));
            QVERIFY2(shown.startsWith(path.left(2)), "the start of the path stays");
        } else {
            // The name's own ends stay: its extension tells the format.
            QVERIFY(shown.startsWith(name.left(2)));
            QVERIFY(shown.endsWith(name.right(4)));
        }
    }

    // An empty expected text marks a label that has to be cut; the test then checks its two ends,
    // because the exact cut depends on the font.
    void portLabelFits_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("shown");
        QTest::newRow("fits whole") << "COM1" << 50 << "COM1";
        QTest::newRow("the note gives way") << "COM1 (эмулятор)" << 50 << "COM1";
        QTest::newRow("a note on a device name") << "ttyUSB0 (FT232R USB UART)" << 50 << "ttyUSB0";
        QTest::newRow("room for all") << "COM1 (эмулятор)" << 200 << "COM1 (эмулятор)";
        QTest::newRow("a long name cut at its end") << "ttyUSB_bench_programmer_3" << 50 << "";
    }
    void portLabelFits()
    {
        QFETCH(QString, label);
        QFETCH(int, width);
        QFETCH(QString, shown);
        QFont font;
        font.setPixelSize(11);
        const QFontMetrics metrics(font);
        const QString fitted = FitPortLabel(label, metrics, width);
        // The width is checked before the early return, so it covers both the exact rows and the
        // cut one.
        QVERIFY2(metrics.horizontalAdvance(fitted) <= width, qPrintable(fitted));
        if (!shown.isEmpty()) {
            QCOMPARE(fitted, shown);
            return;
        }
        QVERIFY(fitted.endsWith(Ellipsis));
        // The first three letters, "tty" in the cut row, have to survive, so an ellipsis alone
        // would not pass.
        QVERIFY(fitted.startsWith(label.left(3)));
    }

    void fileLineShowsWhatFitsAndTellsTheRest()
    {
        MainWindowFixture f;
        QVERIFY(f.ShowActive());
        // The fixture's pointer is cast because ShownText() belongs to FileNameLabel; a null here
        // means that the line is some other kind of widget.
        auto* line = qobject_cast<FileNameLabel*>(f.FileNameLine());
        QVERIFY(line != nullptr);
        QTemporaryDir folder;
        QString deep = folder.path();
        // Each level adds 24 characters, 192 in all, on top of the temporary folder's own path, so
        // the full name cannot fit the line.
        for (int i = 0; i < 8; ++i)
            deep += QStringLiteral("/folder-%1-of-a-deep-tree").arg(i);
        QVERIFY(QDir().mkpath(deep));
        const QString name = deep + QStringLiteral("/target.bin");
        f.ChooseFile(name);

        // text() and the tooltip keep the full path; only ShownText() is shortened. Code that
        // needs the file must not take its name from the shown text.
        QCOMPARE(line->text(), name);
        QCOMPARE(line->toolTip(), name);
        const QString shown = line->ShownText();
        QVERIFY(shown.contains(Ellipsis));
        QVERIFY(shown.endsWith(QStringLiteral("/target.bin")));
        // Clear of the frame on both sides.
        const int textWidth = line->fontMetrics().horizontalAdvance(shown);
        QVERIFY(textWidth <= line->width() - 2 * FileNameLabel::Margin);
        QWidget* bevel = f.Find<QWidget>("fileNameFrame");
        const QRect textArea = line->geometry().adjusted(FileNameLabel::Margin, 0, -FileNameLabel::Margin, 0);
        // Geometry is relative to a widget's parent, so this comparison holds for a label and a
        // frame with the same parent. The frame is taken in by one pixel on each side to leave out
        // its edge.
        QVERIFY(bevel->geometry().adjusted(1, 1, -1, -1).contains(textArea));

        const QString shortName = folder.filePath(QStringLiteral("s.bin"));
        // The second choice must replace both the shortened text and the old tooltip. The tooltip
        // is set even when the whole path is visible.
        f.ChooseFile(shortName);
        QCOMPARE(line->ShownText(), shortName);
        QCOMPARE(line->toolTip(), shortName);
    }

    void windowsCarryTheApplicationIcon()
    {
        MainWindowFixture f;
        const QIcon icon = f.form.windowIcon();
        QVERIFY(!icon.isNull());
        // QIcon may give a pixmap smaller than asked for but does not enlarge one, so an exact 24
        // x 24 shows that the icon has a picture at least that large.
        QCOMPARE(icon.pixmap(24, 24).size(), QSize(24, 24));
        QVERIFY(!f.form.Help()->windowIcon().isNull());
        // The small sizes are drawn from the simplified picture, not scaled down.
        const QImage small = icon.pixmap(24, 24).toImage();
        const QImage scaled = icon.pixmap(64, 64).toImage().scaled(24, 24, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QVERIFY(small != scaled);
    }

    // For the 24 and 25 families the size is in kilobits: 64 x 128 = 8192 bytes and 256 x 128 =
    // 32768. In the 93 family 46 is a part number, for a chip of 128 bytes.
    void demoModeSaysSoAndStartsOnTheEmulatedChip_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("size");
        QTest::addColumn<uint>("bytes");
        QTest::newRow("default") << QString() << "24 (I2C)" << "64" << 8192u;
        QTest::newRow("93:46") << "93:46" << "93 (MicroWire)" << "46" << 128u;
        QTest::newRow("25:256") << "25:256" << "25 (SPI)" << "256" << 32768u;
    }
    void demoModeSaysSoAndStartsOnTheEmulatedChip()
    {
        QFETCH(QString, chip);
        QFETCH(QString, family);
        QFETCH(QString, size);
        QFETCH(uint, bytes);
        // Declared before the state and the window, so it is destroyed after them: the state keeps
        // only a plain pointer to it.
        const auto programmer = StartDemoProgrammer(chip);
        AppState state;
        state.demo = programmer.get();
        // The window gets a function and not a finished list, so the ports can be asked for again
        // whenever it needs them.
        MainWindow demo(state, [] { return PortsWithDemoProgrammer(AvailablePorts()); });
        // The same chip text sets up the programmer and the lists. Given different ones, the read
        // below would not match what the programmer holds.
        demo.SetStartChip(DemoChip(chip));
        demo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&demo));

        auto* ports = demo.findChild<PortComboBox*>(QStringLiteral("portList"));
        QCOMPARE(ports->currentText(), QStringLiteral("COM1 (эмулятор)"));
        QCOMPARE(ports->itemText(1), QStringLiteral("COM2"));
        // The closed list is 73 pixels wide: it shows the port and tells the rest
        // in the tooltip; the open list shows the whole label.
        QVERIFY(ports->TextWidth() < ports->width());
        QCOMPARE(ports->ShownText(), QStringLiteral("COM1"));
        QVERIFY(ports->fontMetrics().horizontalAdvance(ports->ShownText()) <= ports->TextWidth());
        QCOMPARE(ports->toolTip(), QStringLiteral("COM1 (эмулятор)"));
        QVERIFY(ports->view()->minimumWidth() >= ports->fontMetrics().horizontalAdvance(ports->currentText()));
        QCOMPARE(demo.findChild<QComboBox*>(QStringLiteral("familyList"))->currentText(), family);
        QCOMPARE(demo.findChild<QComboBox*>(QStringLiteral("sizeList"))->currentText(), size);
        QCOMPARE(state.chip.ChipSize, bytes);

        // The chip the lists show is the one the emulated programmer holds.
        MessageRecorder boxes;
        // The recorder and the answerer have to be in place before the clicks, which would
        // otherwise open real dialogs and wait for a person.
        DialogAnswerer dialog;
        QTemporaryDir folder;
        dialog.Answers.append(folder.filePath(QStringLiteral("demo.bin")));
        demo.ChooseFileClicked();
        demo.ReadClicked();
        // ReadClicked() returns while the reading is still under way, so the file and the message
        // can be checked only after the operation ends. qWaitFor() gives up after its default time
        // and fails the test.
        QVERIFY(QTest::qWaitFor([&demo] { return !demo.OperationRunning(); }));
        QCOMPARE(boxes.Boxes.last().Text, QStringLiteral("OK!"));
        QFile read(folder.filePath(QStringLiteral("demo.bin")));
        QVERIFY(read.open(QIODevice::ReadOnly));
        const std::vector<std::uint8_t> held = programmer->contents();
        // The file must equal the emulated chip's memory byte for byte; the length check after it
        // ties that memory to the size shown in the lists.
        QCOMPARE(read.readAll(), QByteArray(reinterpret_cast<const char*>(held.data()), qsizetype(held.size())));
        QCOMPARE(held.size(), std::size_t(bytes));
    }

    // An empty expected start means that no text is printed and the window opens. The version row
    // stops at "1." so that a new minor version does not break it.
    void startupOptions_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("starts");
        QTest::newRow("version") << QStringList{"--version"} << QStringLiteral("vetlis 1.");
        QTest::newRow("help") << QStringList{"--help"} << QStringLiteral("Usage: vetlis ");
        // The request for help must be found after another option, not only in first place.
        QTest::newRow("short help after demo") << QStringList{"--emulate", "-h"} << QStringLiteral("Usage: vetlis ");
        // "-platform offscreen" belongs to Qt and has to pass without being taken for a request
        // for text.
        QTest::newRow("window") << QStringList{"--emulate=93:46", "-platform", "offscreen"} << QString();
    }
    void startupOptions()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, starts);
        const auto text = StartupText(arguments);
        // Checks both directions: text where it is expected, and none where the window should
        // open.
        QCOMPARE(text.has_value(), !starts.isEmpty());
        if (text)
            QVERIFY2(text->startsWith(starts), qPrintable(*text));
    }

    void helpAndVersionPrintWithoutADisplay()
    {
        QProcessEnvironment bare = QProcessEnvironment::systemEnvironment();
        // This goes along with the display variables, because a value such as "offscreen" set for
        // the test run would let the program start its windows without a display and hide the
        // failure looked for here.
        bare.remove(QStringLiteral("QT_QPA_PLATFORM"));
        bare.remove(QStringLiteral("DISPLAY"));
        bare.remove(QStringLiteral("WAYLAND_DISPLAY"));
        for (const char* option : {"--version", "--help"}) {
            QProcess vetlis;
            vetlis.setProcessEnvironment(bare);
            // The directory macro has to be a string literal, since it is joined to the rest of
            // the path at compile time.
            vetlis.start(QStringLiteral(VETLIS_BINARY_DIR "/app/vetlis"), {QString::fromLatin1(option)});
            // False also covers a program that could not be started, so a missing binary fails
            // here and not in the checks after it.
            QVERIFY(vetlis.waitForFinished(20000));
            // The exit code means something only after a normal exit, so this comes before it. A
            // program that aborts for want of a display fails at this line.
            QCOMPARE(vetlis.exitStatus(), QProcess::NormalExit);
            QCOMPARE(vetlis.exitCode(), 0);
            const QString out = QString::fromUtf8(vetlis.readAllStandardOutput());
            QVERIFY2(out.startsWith(QStringLiteral("vetlis ")) || out.startsWith(QStringLiteral("Usage: vetlis")),
                     qPrintable(out));
        }
    }
};

// Makes a QApplication before the tests run, which every widget here needs.
QTEST_MAIN(WindowHabitsTest)
#include "tst_window_habits.moc"
