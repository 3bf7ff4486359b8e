// The main window as the person meets it: controls, start state, tab order, the
// port list, the chip lists, and the return from the help window.
#include "MainWindowFixture.h"

#include "app/HelpWindow.h"

#include <QApplication>
#include <QFrame>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTimer>

using namespace vetlis;
using namespace vetlis::test;

// Drives the real main window through its widgets and checks what the person would see against the
// AppState behind it. Each test builds its own window, through MainWindowFixture or, where the
// port list itself is under test, from its own AppState and port function. It then picks items
// with Choose and compares the controls as well as the port and chip parameters. A test with a
// _data partner runs once per row, with a fresh window for each row. Qt Test runs the slots in the
// order they are declared here, so the place of a new test matters.
class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void startState();
    void startStateWithThePortsFound();
    void portListFollowsTheHardware();
    void window();
    void controlGeometry_data();
    void controlGeometry();
    void listItems_data();
    void listItems();
    void fonts();
    void fileNameFrame();
    void textsShowWhole();
    void tabOrder();
    void portChoiceOnlyNamesThePort();
    void chipTables_data();
    void chipTables();
    void familyChange_data();
    void familyChange();
    void sizeChangeKeepsFamily();
    void helpVisitKeepsChoices_data();
    void helpVisitKeepsChoices();
    // Last: it runs the application's own event loop to its end.
    void closingTheMainWindowEndsTheProgram();
};

void MainWindowTest::startState()
{
    MainWindowFixture f;
    QVERIFY(f.ShowActive());

    QCOMPARE(f.List("portList")->currentText(), QStringLiteral("COM1"));
    QCOMPARE(f.List("familyList")->currentText(), QStringLiteral("24 (I2C)"));
    QCOMPARE(f.List("sizeList")->currentText(), QStringLiteral("64"));
    QCOMPARE(f.List("formatList")->currentText(), QStringLiteral("Plain binary"));
    // The first flag is the identify button, which needs no file; the other three operations stay
    // off until a file is chosen.
    QCOMPARE(f.OperationButtonsEnabled(), (QList<bool>{true, false, false, false}));
    QVERIFY(f.Button("chooseFileButton")->isEnabled());
    QVERIFY(f.Button("helpButton")->isEnabled());
    QVERIFY(f.FileNameLine()->text().isEmpty());
    QCOMPARE(f.Progress()->value(), 0);
    QCOMPARE(QApplication::focusWidget(), f.List("portList"));

    QCOMPARE(f.state->port.PortName(), ComPortSystemName(1));
    QVERIFY(!f.state->port.IsOpen());
    // The chip must be filled in before the person touches a list. Family item 0 gives the
    // commands 0x20 and 0x21, and size "64" gives 8192 bytes in pages of 32, as in the 0/64 row of
    // chipTables_data. QCOMPARE wants one type on both sides, so the small fields are widened with
    // int{}, which does not compile where a value could be lost.
    const ChipParameters& chip = f.state->chip;
    QCOMPARE(int{chip.FamilyIndex}, 0);
    QCOMPARE(int{chip.ReadCommand}, 0x20);
    QCOMPARE(int{chip.WriteCommand}, 0x21);
    QCOMPARE(int{chip.AddressMode}, 1);
    QCOMPARE(chip.ChipSize, 8192u);
    QCOMPARE(int{chip.PageSize}, 32);
    QVERIFY(!f.state->busy.Busy);
    QVERIFY(!f.form.Help()->isVisible());
    QVERIFY(f.boxes.Boxes.isEmpty());
}

void MainWindowTest::startStateWithThePortsFound()
{
    MessageRecorder boxes;
    AppState state;
    // The ports are asked for once and the window gets a copy of that answer, so an adapter
    // plugged in while the test runs cannot make the two lists differ.
    const QList<PortChoice> found = AvailablePorts();
    MainWindow form(state, [found] { return found; });
    form.show();
    QVERIFY(WaitUntilActive(&form));

    auto* ports = form.findChild<QComboBox*>(QStringLiteral("portList"));
    QCOMPARE(ports->count(), found.size());
    for (int i = 0; i < ports->count(); ++i)
        QCOMPARE(ports->itemText(i), found.at(i).Label);
    // This holds on a machine with any hardware only as long as AvailablePorts lists COM1 itself.
    QCOMPARE(ports->currentText(), QStringLiteral("COM1"));
    QCOMPARE(state.port.PortName(), ComPortSystemName(1));
}

namespace {

// Reads the entries in list order, so a comparison of the result checks the order as well as the
// names.
QStringList Items(const QComboBox* list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items.append(list->itemText(i));
    return items;
}

// Opening the drop-down is what makes the window ask for the ports again. It is closed at once
// without picking an item, so a changed choice afterwards can only come from the refresh.
void OpenAndClose(QComboBox* list)
{
    list->showPopup();
    list->hidePopup();
}

} // namespace

void MainWindowTest::portListFollowsTheHardware()
{
    // Adapters come and go while the window is open; the list shows what the
    // system has each time it is opened, and never changes the choice itself.
    MessageRecorder boxes;
    // Locals are destroyed in reverse order, so the window goes before the state and the list its
    // port function reads.
    AppState state;
    const QStringList com{"COM1", "COM2", "COM3", "COM4"};
    QList<PortChoice> system;
    for (int n = 1; n <= 4; ++n)
        system.append({com.at(n - 1), ComPortSystemName(n)});
    // The function refers to the list instead of copying it: each edit of system below stands for
    // an adapter plugged in or pulled.
    MainWindow form(state, [&system] { return system; });
    form.show();
    QVERIFY(WaitUntilActive(&form));
    auto* list = form.findChild<QComboBox*>(QStringLiteral("portList"));
    QCOMPARE(Items(list), com);

    system.append(PortChoice(QStringLiteral("ttyUSB0"), QStringLiteral("/dev/ttyUSB0")));
    QCOMPARE(Items(list), com); // not before the list is opened
    OpenAndClose(list);
    QCOMPARE(Items(list), com + QStringList{"ttyUSB0"});
    QCOMPARE(list->currentText(), QStringLiteral("COM1"));
    // Index 4 is the fifth entry, right after the four COM ports. The state must take the system
    // name, with its path, and not the label shown in the list.
    Choose(list, 4);
    QCOMPARE(state.port.PortName(), QStringLiteral("/dev/ttyUSB0"));

    // One more adapter sorts before the chosen one: the choice follows its entry.
    system.insert(4, PortChoice(QStringLiteral("ttyACM0"), QStringLiteral("/dev/ttyACM0")));
    OpenAndClose(list);
    // ttyUSB0 has moved from index 4 to index 5. A window that restored the old index instead of
    // the entry would now show ttyACM0.
    QCOMPARE(Items(list), com + QStringList({"ttyACM0", "ttyUSB0"}));
    QCOMPARE(list->currentText(), QStringLiteral("ttyUSB0"));

    // The chosen adapter pulled: it stays listed and chosen until another is chosen.
    system.removeLast();
    OpenAndClose(list);
    QCOMPARE(Items(list), com + QStringList({"ttyACM0", "ttyUSB0"}));
    QCOMPARE(list->currentText(), QStringLiteral("ttyUSB0"));
    QCOMPARE(state.port.PortName(), QStringLiteral("/dev/ttyUSB0"));
    // Index 4 is ttyACM0 by now. With the choice moved away, nothing keeps the pulled ttyUSB0
    // listed, and the next opening drops it.
    Choose(list, 4);
    QCOMPARE(state.port.PortName(), QStringLiteral("/dev/ttyACM0"));
    OpenAndClose(list);
    QCOMPARE(Items(list), com + QStringList{"ttyACM0"});
    QCOMPARE(list->currentText(), QStringLiteral("ttyACM0"));
    QVERIFY(boxes.Boxes.isEmpty());
}

void MainWindowTest::window()
{
    MainWindowFixture f;
    QVERIFY(f.ShowActive());

    QCOMPARE(f.form.windowTitle(), QStringLiteral("Ветлис"));
    QCOMPARE(f.form.size(), QSize(395, 218));
    // Equal minimum and maximum sizes are what keep the person from resizing the window, which the
    // fixed control positions rely on.
    QCOMPARE(f.form.minimumSize(), QSize(395, 218));
    QCOMPARE(f.form.maximumSize(), QSize(395, 218));
    const Qt::WindowFlags flags = f.form.windowFlags();
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));

    // The available area leaves out panels and docks, so its centre can differ from the centre of
    // the whole screen. geometry() in turn leaves out the window's own frame.
    const QPoint screenCentre = f.form.screen()->availableGeometry().center();
    // Within the width of a window frame, which is not known before the first show.
    const QPoint offCentre = f.form.geometry().center() - screenCentre;
    QVERIFY2(qAbs(offCentre.x()) <= 6 && qAbs(offCentre.y()) <= 6, "opens centred on the screen");
}

void MainWindowTest::controlGeometry_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");

    // Only labels and buttons have their caption compared; for the frame, the bar and the lists
    // this value just fills the column.
    const QString none;
    QTest::newRow("fileNameFrame") << "fileNameFrame" << QRect(16, 16, 369, 17) << none;
    // The label keeps one pixel free inside the frame at the left and right: it spans 17 to 384
    // where the frame spans 16 to 385. fileNameFrame() checks that containment as well.
    QTest::newRow("fileNameLabel") << "fileNameLabel" << QRect(17, 17, 367, 13) << QString("");
    QTest::newRow("formatCaption") << "formatCaption" << QRect(16, 48, 96, 21) << "Формат файла:";
    QTest::newRow("formatList") << "formatList" << QRect(122, 48, 145, 21) << none;
    QTest::newRow("chooseFileButton") << "chooseFileButton" << QRect(312, 48, 75, 21) << "Выбрать";
    QTest::newRow("progressBar") << "progressBar" << QRect(16, 88, 369, 16) << none;
    QTest::newRow("writeButton") << "writeButton" << QRect(16, 120, 75, 21) << "Записать";
    QTest::newRow("readButton") << "readButton" << QRect(104, 120, 75, 21) << "Прочитать";
    QTest::newRow("compareButton") << "compareButton" << QRect(192, 120, 75, 21) << "Сравнить";
    QTest::newRow("identifyButton") << "identifyButton" << QRect(312, 120, 30, 21) << "i";
    QTest::newRow("helpButton") << "helpButton" << QRect(357, 120, 30, 21) << "?";
    QTest::newRow("portCaption") << "portCaption" << QRect(32, 154, 65, 13) << "COM Порт:";
    QTest::newRow("familyCaption") << "familyCaption" << QRect(144, 152, 66, 13) << "Семейство:";
    QTest::newRow("sizeCaption") << "sizeCaption" << QRect(248, 152, 65, 13) << "Объем:";
    QTest::newRow("portList") << "portList" << QRect(32, 176, 73, 21) << none;
    QTest::newRow("familyList") << "familyList" << QRect(144, 176, 97, 21) << none;
    QTest::newRow("sizeList") << "sizeList" << QRect(248, 176, 97, 21) << none;
}

void MainWindowTest::controlGeometry()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);

    MainWindowFixture f;
    QVERIFY(f.ShowActive());
    auto* control = f.form.findChild<QWidget*>(name);
    QVERIFY(control != nullptr);
    // geometry() is relative to the parent, so the numbers of the table mean window coordinates
    // only while the control sits directly on the form.
    QCOMPARE(control->parentWidget(), &f.form);
    QCOMPARE(control->geometry(), geometry);
    QVERIFY(control->isVisible());
    // The cast gives null for a control of another type, so each row checks a caption only where
    // its control has one.
    if (auto* label = qobject_cast<QLabel*>(control))
        QCOMPARE(label->text(), caption);
    if (auto* button = qobject_cast<QPushButton*>(control))
        QCOMPARE(button->text(), caption);
}

void MainWindowTest::listItems_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("items");

    // The last entry is the port that does not exist, the one MissingPortItem() picks in other
    // tests.
    QTest::newRow("ports") << "portList" << QStringList{"COM1", "COM2", "COM3", "COM4", "ttyGone"};
    QTest::newRow("families") << "familyList" << QStringList{"24 (I2C)", "25 (SPI)", "93 (MicroWire)"};
    // These are the sizes of family 24, the family chosen at the start; another family fills this
    // list anew.
    QTest::newRow("sizes") << "sizeList"
                           << QStringList{"01", "02", "04", "08", "16", "32", "64", "128", "256", "512"};
    QTest::newRow("formats") << "formatList" << QStringList{"Intel HEX", "Plain binary"};
}

void MainWindowTest::listItems()
{
    QFETCH(QString, name);
    QFETCH(QStringList, items);

    MainWindowFixture f;
    QVERIFY(f.ShowActive());
    auto* list = f.form.findChild<QComboBox*>(name);
    QStringList shown;
    for (int i = 0; i < list->count(); ++i)
        shown.append(list->itemText(i));
    QCOMPARE(shown, items);
    QVERIFY2(!list->isEditable(), "the person can only pick an item");
}

void MainWindowTest::fonts()
{
    MainWindowFixture f;
    // pixelSize() gives -1 for a font that was set in points, so this also checks that the size is
    // fixed in pixels, like the window around it, and does not grow with the screen's resolution.
    QCOMPARE(f.form.font().pixelSize(), 11);
    QCOMPARE(f.Find<QLabel>("formatCaption")->font().pixelSize(), 11);
    QCOMPARE(f.Button("chooseFileButton")->font().pixelSize(), 11);
    QVERIFY(!f.Button("chooseFileButton")->font().bold());
    for (const char* symbol : {"identifyButton", "helpButton"}) {
        QCOMPARE(f.Button(symbol)->font().pixelSize(), 21);
        QVERIFY(f.Button(symbol)->font().bold());
    }
}

void MainWindowTest::fileNameFrame()
{
    MainWindowFixture f;
    auto* bevel = f.Find<QFrame>("fileNameFrame");
    QCOMPARE(bevel->frameShadow(), QFrame::Sunken);
    QVERIFY(bevel->frameShape() != QFrame::NoFrame);
    QVERIFY(bevel->geometry().contains(f.FileNameLine()->geometry()));
    // The label lies above its frame, so the frame never hides the name.
    const QObjectList children = f.form.children();
    // Sibling widgets are stacked in the order of the children list, later ones on top, so
    // creating the frame after the label would break this.
    QVERIFY(children.indexOf(f.FileNameLine()) > children.indexOf(bevel));

    QProgressBar* bar = f.Progress();
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 100);
    QVERIFY(!bar->isTextVisible());
    // A bar that took the focus would become an extra stop in the cycle that tabOrder() expects.
    QCOMPARE(bar->focusPolicy(), Qt::NoFocus);
}

void MainWindowTest::textsShowWhole()
{
    MainWindowFixture f;
    QVERIFY(f.ShowActive());

    for (const QLabel* label : f.form.findChildren<QLabel*>()) {
        // A label does not shorten a text that is too wide but cuts it off, so the width the text
        // needs is measured against the room inside the label. The file name is still empty here
        // and needs none.
        const int width = label->fontMetrics().horizontalAdvance(label->text());
        QVERIFY2(width <= label->contentsRect().width(), qPrintable(label->text()));
    }
    for (const QPushButton* button : f.form.findChildren<QPushButton*>()) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        // The style decides how much of a button its border takes, so the room for the text is
        // asked of the style and not taken from the button's width.
        const QRect inside = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        QVERIFY2(button->fontMetrics().horizontalAdvance(button->text()) <= inside.width(),
                 qPrintable(button->text()));
    }
    // Every family's sizes pass through the size list.
    for (int family = 0; family < f.List("familyList")->count(); ++family) {
        // Choosing a family refills the size list, so the inner loop sees a different set of size
        // names on each pass.
        Choose(f.List("familyList"), family);
        for (const QComboBox* list : f.form.findChildren<QComboBox*>()) {
            QStyleOptionComboBox option;
            option.initFrom(list);
            option.editable = false;
            // This is the part of the list left for the text beside the arrow. The check asks for
            // two pixels to spare: in a field 50 wide, a text of 48 passes and one of 49 fails.
            const QRect field =
                list->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, list);
            for (int i = 0; i < list->count(); ++i)
                QVERIFY2(list->fontMetrics().horizontalAdvance(list->itemText(i)) <= field.width() - 2,
                         qPrintable(list->itemText(i)));
        }
    }
}

void MainWindowTest::tabOrder()
{
    MainWindowFixture f;
    QVERIFY(f.ShowActive());
    // Disabled buttons are left out of the tab cycle; the order of the form shows
    // with every button enabled.
    f.SetOperationButtonsEnabled({true, true, true, true});
    QCOMPARE(QApplication::focusWidget(), f.List("portList"));

    QStringList visited;
    // Nine steps visit the other controls and the tenth must return to the port list, which proves
    // that the cycle is closed and has no further stop.
    for (int i = 0; i < 10; ++i) {
        // The key goes to whichever widget has the focus, so each step starts where the last one
        // ended.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.append(QApplication::focusWidget()->objectName());
    }
    // The order is not that of the screen: of the three buttons in a row, compare at the right
    // comes first and write at the left comes last.
    QCOMPARE(visited, (QStringList{"chooseFileButton", "compareButton", "readButton", "writeButton", "familyList",
                                   "sizeList", "formatList", "identifyButton", "helpButton", "portList"}));
}

void MainWindowTest::portChoiceOnlyNamesThePort()
{
    MainWindowFixture f;
    QVERIFY(f.ShowActive());
    // A copy, not a reference, so that it keeps the values from before the port changes.
    const ChipParameters chipBefore = f.state->chip;

    Choose(f.List("portList"), 2);
    QCOMPARE(f.List("portList")->currentText(), QStringLiteral("COM3"));
    QCOMPARE(f.state->port.PortName(), ComPortSystemName(3));
    QVERIFY(!f.state->port.IsOpen());

    // Even a port that does not exist is accepted without a message, because choosing only stores
    // the name; the error comes when an operation tries to open it.
    Choose(f.List("portList"), f.MissingPortItem());
    QCOMPARE(f.state->port.PortName(), f.MissingPortName());
    QVERIFY(!f.state->port.IsOpen());

    QCOMPARE(f.state->chip.ChipSize, chipBefore.ChipSize);
    QCOMPARE(f.OperationButtonsEnabled(), (QList<bool>{true, false, false, false}));
    QVERIFY(f.boxes.Boxes.isEmpty());
}

void MainWindowTest::chipTables_data()
{
    QTest::addColumn<int>("family");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("name");
    QTest::addColumn<uint>("chipSize");
    QTest::addColumn<int>("pageSize");
    QTest::addColumn<int>("addressMode");

    // size is the index in the size list of that family, while bytes is the capacity that the
    // chosen entry must give.
    struct Row { int family; int size; const char* name; uint bytes; int page; int mode; };
    // In family 24 the name times 128 is the capacity: "64" gives 8192 bytes and "512" gives
    // 65536. Family 25 writes the names up to "640" with an extra zero, so "640" is again 8192
    // bytes, and then goes on with plain "128" and "256". In family 93 each step doubles the
    // capacity, from 128 bytes for "46" to 2048 for "86". Page size and address mode follow no
    // single formula across the families, so each row spells them out.
    const Row rows[] = {
        {0, 0, "01", 128, 8, 0},      {0, 1, "02", 256, 8, 0},      {0, 2, "04", 512, 16, 0},
        {0, 3, "08", 1024, 16, 0},    {0, 4, "16", 2048, 16, 0},    {0, 5, "32", 4096, 32, 1},
        {0, 6, "64", 8192, 32, 1},    {0, 7, "128", 16384, 32, 1},  {0, 8, "256", 32768, 32, 1},
        {0, 9, "512", 65536, 32, 1},
        {1, 0, "010", 128, 8, 0},     {1, 1, "020", 256, 8, 0},     {1, 2, "040", 512, 8, 0},
        {1, 3, "080", 1024, 32, 1},   {1, 4, "160", 2048, 32, 1},   {1, 5, "320", 4096, 32, 1},
        {1, 6, "640", 8192, 32, 1},   {1, 7, "128", 16384, 32, 1},  {1, 8, "256", 32768, 32, 1},
        {2, 0, "46", 128, 1, 0},      {2, 1, "56", 256, 1, 1},      {2, 2, "66", 512, 1, 1},
        {2, 3, "76", 1024, 1, 2},     {2, 4, "86", 2048, 1, 2},
    };
    // The row tag joins family and name, as in "1/128", since a name alone can occur in two
    // families.
    for (const Row& row : rows)
        QTest::addRow("%d/%s", row.family, row.name)
            << row.family << row.size << row.name << row.bytes << row.page << row.mode;
}

void MainWindowTest::chipTables()
{
    QFETCH(int, family);
    QFETCH(int, size);
    QFETCH(QString, name);
    QFETCH(uint, chipSize);
    QFETCH(int, pageSize);
    QFETCH(int, addressMode);

    MainWindowFixture f;
    QVERIFY(f.ShowActive());
    // The family has to come first: choosing it refills the size list and goes back to its first
    // entry, so a size chosen earlier would be lost.
    Choose(f.List("familyList"), family);
    Choose(f.List("sizeList"), size);

    QCOMPARE(f.List("sizeList")->currentText(), name);
    const ChipParameters& chip = f.state->chip;
    QCOMPARE(int{chip.FamilyIndex}, family);
    // Each family has its own pair of commands, 0x10 apart: family 2 gives 0x40 for reading and
    // 0x41 for writing.
    QCOMPARE(int{chip.ReadCommand}, 0x20 + 0x10 * family);
    QCOMPARE(int{chip.WriteCommand}, 0x21 + 0x10 * family);
    QCOMPARE(chip.ChipSize, chipSize);
    QCOMPARE(int{chip.PageSize}, pageSize);
    QCOMPARE(int{chip.AddressMode}, addressMode);
    // The family code counts from 1 while the index counts from 0.
    QCOMPARE(int{chip.FamilyCode()}, family + 1);
    // Every capacity divides into blocks of 32 bytes with nothing left over; the smallest, 128
    // bytes, makes 4 of them.
    QCOMPARE(chip.ChipSize % 32, 0u);
}

void MainWindowTest::familyChange_data()
{
    QTest::addColumn<int>("sizeBefore");
    QTest::addColumn<int>("family");
    QTest::addColumn<QStringList>("sizes");
    QTest::addColumn<uint>("chipSize");
    QTest::addColumn<int>("pageSize");
    QTest::addColumn<int>("addressMode");

    const QStringList sizes24{"01", "02", "04", "08", "16", "32", "64", "128", "256", "512"};
    const QStringList sizes25{"010", "020", "040", "080", "160", "320", "640", "128", "256"};
    const QStringList sizes93{"46", "56", "66", "76", "86"};
    // In this row and the next, the old size index does not exist in the new list: 6 is past the
    // five entries of family 93, and 9 is past the nine of family 25. An index carried over would
    // point at no entry.
    QTest::newRow("93 after the start") << 6 << 2 << sizes93 << 128u << 1 << 0;
    QTest::newRow("25 after 24/512") << 9 << 1 << sizes25 << 128u << 8 << 0;
    // Here index 8 would still be valid after the way through family 25 and back, yet the size
    // must return to the first entry, 128 bytes.
    QTest::newRow("24 after 24/256") << 8 << 0 << sizes24 << 128u << 8 << 0;
}

void MainWindowTest::familyChange()
{
    QFETCH(int, sizeBefore);
    QFETCH(int, family);
    QFETCH(QStringList, sizes);
    QFETCH(uint, chipSize);
    QFETCH(int, pageSize);
    QFETCH(int, addressMode);

    MainWindowFixture f;
    QVERIFY(f.ShowActive());
    // The size is set while family 24 is still chosen, so sizeBefore counts within its ten
    // entries.
    Choose(f.List("sizeList"), sizeBefore);
    // The family list is moved onto its item from another one, so that the
    // choice below is a change whichever family it names.
    Choose(f.List("familyList"), family == 0 ? 1 : 0);
    Choose(f.List("familyList"), family);

    QComboBox* sizeList = f.List("sizeList");
    QStringList shown;
    for (int i = 0; i < sizeList->count(); ++i)
        shown.append(sizeList->itemText(i));
    QCOMPARE(shown, sizes);
    // The first entry must be chosen in the list and also taken into the state; the chip values
    // below would show a list that was refilled without updating the chip.
    QCOMPARE(sizeList->currentIndex(), 0);
    QCOMPARE(int{f.state->chip.FamilyIndex}, family);
    QCOMPARE(f.state->chip.ChipSize, chipSize);
    QCOMPARE(int{f.state->chip.PageSize}, pageSize);
    QCOMPARE(int{f.state->chip.AddressMode}, addressMode);
}

void MainWindowTest::sizeChangeKeepsFamily()
{
    MainWindowFixture f;
    QVERIFY(f.ShowActive());
    Choose(f.List("familyList"), 1);
    // Entry 3 lies just past the point where family 25 changes: "040" has pages of 8 and mode 0,
    // while "080" has pages of 32 and mode 1. The size choice must therefore set all three chip
    // values and leave the family and its commands alone.
    Choose(f.List("sizeList"), 3);
    QCOMPARE(f.List("sizeList")->currentText(), QStringLiteral("080"));
    QCOMPARE(int{f.state->chip.FamilyIndex}, 1);
    QCOMPARE(int{f.state->chip.ReadCommand}, 0x30);
    QCOMPARE(int{f.state->chip.WriteCommand}, 0x31);
    QCOMPARE(int{f.state->chip.AddressMode}, 1);
    QCOMPARE(f.state->chip.ChipSize, 1024u);
    QCOMPARE(int{f.state->chip.PageSize}, 32);

    // The size names "128" and "256" of family 25 are the same chips as in family 24.
    Choose(f.List("sizeList"), 7);
    QCOMPARE(f.List("sizeList")->currentText(), QStringLiteral("128"));
    QCOMPARE(f.state->chip.ChipSize, 16384u);
    QCOMPARE(int{f.state->chip.FamilyIndex}, 1);
    QCOMPARE(int{f.state->chip.ReadCommand}, 0x30);
}

void MainWindowTest::helpVisitKeepsChoices_data()
{
    QTest::addColumn<QString>("wayBack");
    QTest::newRow("Закрыть") << "close button";
    QTest::newRow("title-bar close") << "window close";
    // The help window is left open in this row; the other two close it before the return.
    QTest::newRow("click into the main window") << "activate main";
}

void MainWindowTest::helpVisitKeepsChoices()
{
    QFETCH(QString, wayBack);

    MainWindowFixture f;
    QVERIFY(f.ShowActive());
    QTemporaryDir files;
    const QString image = files.filePath(QStringLiteral("image.hex"));
    QFile file(image);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // An Intel HEX file with one data byte, 0x11 at address 0, and the end record. The checksum
    // makes the record's bytes add up to zero in the low byte: 01 + 11 is 12, and 12 + EE is 100,
    // all in hex.
    file.write(":0100000011EE\n:00000001FF\n");
    file.close();

    // Each of the four choices differs from the start state (COM1, family 24, size 64, plain
    // binary), so a window that reset itself on the return would be noticed.
    Choose(f.List("portList"), 1);
    Choose(f.List("familyList"), 1);
    Choose(f.List("sizeList"), 3);
    Choose(f.List("formatList"), 0);
    f.ChooseFile(image);
    QCOMPARE(f.OperationButtonsEnabled(), (QList<bool>{true, true, true, true}));
    const ChipParameters chipBefore = f.state->chip;

    QTest::mouseClick(f.Button("helpButton"), Qt::LeftButton);
    HelpWindow* help = f.form.Help();
    QVERIFY(WaitUntilActive(help));
    if (wayBack == "close button")
        QTest::mouseClick(help->findChild<QPushButton*>(QStringLiteral("closeButton")), Qt::LeftButton);
    else if (wayBack == "window close")
        QVERIFY(help->close());
    // Either way of closing must hide the help window, but a click into the main window need not.
    QVERIFY(wayBack == "activate main" || !help->isVisible());
    // For the third row this is the way back itself; for the others it makes sure that the main
    // window is the active one before the checks.
    f.form.activateWindow();
    QVERIFY(WaitUntilActive(&f.form));

    QCOMPARE(f.List("portList")->currentText(), QStringLiteral("COM2"));
    QCOMPARE(f.state->port.PortName(), ComPortSystemName(2));
    QCOMPARE(f.List("familyList")->currentText(), QStringLiteral("25 (SPI)"));
    QCOMPARE(f.List("sizeList")->currentText(), QStringLiteral("080"));
    QCOMPARE(f.List("formatList")->currentText(), QStringLiteral("Intel HEX"));
    QCOMPARE(int{f.state->chip.FamilyIndex}, int{chipBefore.FamilyIndex});
    QCOMPARE(f.state->chip.ChipSize, chipBefore.ChipSize);
    QCOMPARE(int{f.state->chip.PageSize}, int{chipBefore.PageSize});
    QCOMPARE(f.OperationButtonsEnabled(), (QList<bool>{true, true, true, true}));
    QCOMPARE(f.FileNameLine()->text(), image);
    QVERIFY(f.state->file.FileReady);
    QVERIFY(f.boxes.Boxes.isEmpty());
}

void MainWindowTest::closingTheMainWindowEndsTheProgram()
{
    MainWindowFixture f;
    QVERIFY(f.ShowActive());
    QTest::mouseClick(f.Button("helpButton"), Qt::LeftButton);
    QVERIFY(WaitUntilActive(f.form.Help()));

    bool helpOpenAtClose = false;
    // The timer fires only once exec() below is running, so the close happens inside the event
    // loop that it is meant to end.
    QTimer::singleShot(0, &f.form, [&] {
        helpOpenAtClose = f.form.Help()->isVisible();
        f.form.close();
    });
    // Were the open help window to keep the program alive, this would end it.
    QTimer stillRunning;
    stillRunning.setSingleShot(true);
    connect(&stillRunning, &QTimer::timeout, this, [] { QCoreApplication::exit(1); });
    stillRunning.start(5000);

    // The result tells the two ways out apart: 0 when closing the window ended the loop, 1 when
    // the five-second timer had to.
    QCOMPARE(QApplication::exec(), 0);
    // Without this the test could pass with the help window already hidden, and would then show
    // nothing about an open one.
    QVERIFY(helpOpenAtClose);
}

QTEST_MAIN(MainWindowTest)
#include "tst_main_window.moc"
