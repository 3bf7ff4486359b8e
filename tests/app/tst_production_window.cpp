// The production window's widgets: what they show of the board, the keyboard,
// closing while chips are in progress, and the set-up kept between runs.
#include "MessageRecorder.h"

#include "app/ProductionBoard.h"
#include "app/FileDialog.h"
#include "app/FittingLabel.h"
#include "app/ProductionWindow.h"
#include "app/ShiftFile.h"
#include "app/ShiftKeeper.h"
#include "app/ShiftPlot.h"
#include "app/ShiftPlotWindow.h"
#include "app/StationGrid.h"
#include "app/StationTileWidget.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QGroupBox>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>

using namespace vetlis;
using namespace vetlis::test;

namespace {

// Used by the tests that give the window a fixed list instead of std::nullopt. PortChoice takes
// the label first and the device path second, while RunStarting below takes the path first. The
// paths are the same as those in ThreeStates and ChipsOnTwo, so that runs and choices speak of the
// same programmers.
QList<PortChoice> ThreeProgrammers()
{
    return {{QStringLiteral("эмулятор 1"), QStringLiteral("/dev/pts/71")},
            {QStringLiteral("эмулятор 2"), QStringLiteral("/dev/pts/72")},
            {QStringLiteral("эмулятор 3"), QStringLiteral("/dev/pts/73")}};
}

// Builds a state in one expression, so a test can hand it straight to StationChanged. What is left
// out stays neutral: 0 percent, no serial at all (an empty optional, not number 0) and a default
// result.
StationState In(StationState::Phase phase, int percent = 0, std::optional<std::uint64_t> serial = {},
                ChipResult result = {})
{
    StationState state;
    state.Now = phase;
    state.Percent = percent;
    state.Serial = serial;
    state.LastResult = result;
    return state;
}

// Looks the widget up by its object name and type, at any depth below the window. A missing widget
// ends the whole test program through qFatal, so callers use the pointer without checking it.
// Renaming an object in the window therefore breaks these tests at run time, not at compile time.
template <typename T>
T* Child(QWidget& window, const char* name)
{
    T* child = window.findChild<T*>(QString::fromLatin1(name));
    if (!child)
        qFatal("no %s", name);
    return child;
}

} // namespace

// Each private slot is a test that Qt Test finds by its name; a slot ending in _data supplies the
// rows for the test of the same name. The tests drive the board directly, as a running line would,
// and read the result off the widgets. They share one temporary directory for the settings and the
// shift file, which init() empties, so no test may count on what another one left there.
class ProductionWindowTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // The one settings file of the whole class. Two windows opened one after the other on this
    // path see each other's set-up, which is what the reopening tests rely on.
    QString iniFile() const { return dir.filePath(QStringLiteral("vetlis.ini")); }
    // Asks the application's own rule for the path instead of repeating it here. The settings
    // object is only needed for its file name and is gone when the function returns.
    QString shiftFile() const
    {
        const QSettings store(iniFile(), QSettings::IniFormat);
        return ShiftFileBeside(store);
    }
    // Returns bare file names, not paths, so callers put them through dir.filePath() before
    // opening or removing them. The pattern spells out the shift file's name, so it has to change
    // along with that name.
    QStringList setAside() const
    {
        return QDir(dir.path()).entryList({QStringLiteral("production-shift.json.unreadable-*")});
    }

    // A board as a running line leaves it: three programmers, each somewhere else.
    static void ThreeStates(ProductionBoard& board)
    {
        // Pairs of device path and shown name. The stations added below use the same paths, which
        // is how a station's chips come to be listed under "эмулятор 1" and not under its device.
        board.RunStarting({{"/dev/pts/71", "эмулятор 1"}, {"/dev/pts/72", "эмулятор 2"}, {"/dev/pts/73", "эмулятор 3"}});
        board.SetLine(LineState::Running);
        // The placeholder takes i + 1, so stations 0, 1 and 2 get /dev/pts/71, 72 and 73, matching
        // the names given to RunStarting.
        for (int i = 0; i < 3; ++i)
            board.StationAdded(i, QStringLiteral("/dev/pts/7%1").arg(i + 1));
        board.ProgrammerIdentified(0, QStringLiteral("00 1c a5 07"));
        board.StationChanged(0, In(StationState::Phase::Writing, 45, 1004));
        board.StationChanged(1, In(StationState::Phase::TakeOut, 0, 1003, {ChipResult::Kind::Ok, 0}));
        board.StationChanged(2, In(StationState::Phase::TakeOut, 0, 1002, {ChipResult::Kind::Mismatch, 0x10}));
        // The totals agree with the three states above: one passed, one failed, one still being
        // written. The serials in use are 1002 to 1004, so the next one is 1005. The chip being
        // written is what closingWhileChipsAreInProgress depends on.
        board.TotalsChanged({1, 1, 1, 1005});
    }

    // A running line of n programmers, half of them writing, half with a chip passed.
    static void Stations(ProductionBoard& board, int count)
    {
        board.RunStarting({});
        board.SetLine(LineState::Running);
        for (int i = 0; i < count; ++i) {
            board.StationAdded(i, QStringLiteral("/dev/ttyUSB%1").arg(i));
            // The last byte is the station's index as two hexadecimal digits padded with a zero:
            // station 5 gives "00 1c a5 05" and station 63 gives "00 1c a5 3f". Each station so
            // has a name of its own and equal width.
            board.ProgrammerIdentified(i, QStringLiteral("00 1c a5 %1").arg(i, 2, 16, QLatin1Char('0')));
            // Odd stations show a passed chip and even ones a chip at 45 %, so both a headline
            // with a serial and one with a percentage have to fit the tiles.
            board.StationChanged(i, i % 2 ? In(StationState::Phase::TakeOut, 0, 1000 + i, {ChipResult::Kind::Ok, 0})
                                          : In(StationState::Phase::Writing, 45, 1000 + i));
        }
        // Totals as wide as a long shift makes them.
        ProductionTotals totals;
        // These figures are there for their width and need not agree with the stations above. The
        // next serial is the largest 32-bit unsigned number, ten digits long.
        totals.Passed = 123456;
        totals.Failed = 1234;
        totals.Interrupted = 16;
        totals.InProgress = count;
        totals.NextSerial = 4294967295u;
        board.TotalsChanged(totals);
    }

    // A run on two programmers: three chips pass on the first, one on the
    // second and one is a reject there; the line reports totals as given.
    static void ChipsOnTwo(ProductionBoard& board, ProductionTotals totals)
    {
        // The chips and the totals travel separately: ChipFinished feeds the plot's rates by
        // station, TotalsChanged feeds the labels. A caller may therefore pass totals that do not
        // add up to these five chips, as shiftSurvivesReopening does with its second call.
        board.RunStarting({{"/dev/pts/71", "эмулятор 1"}, {"/dev/pts/72", "эмулятор 2"}});
        board.SetLine(LineState::Running);
        board.StationAdded(0, QStringLiteral("/dev/pts/71"));
        board.StationAdded(1, QStringLiteral("/dev/pts/72"));
        // Serials 1000, 1001 and 1002 pass on the first programmer, against only 1003 on the
        // second. The plot tests check exactly this three to one; the reject 1004 must not raise
        // the second programmer's rate.
        for (std::uint64_t serial = 1000; serial < 1003; ++serial)
            board.ChipFinished(0, serial, {ChipResult::Kind::Ok, 0});
        board.ChipFinished(1, 1003, {ChipResult::Kind::Ok, 0});
        board.ChipFinished(1, 1004, {ChipResult::Kind::Mismatch, 0x10});
        board.TotalsChanged(totals);
        // Ends the run, so the caller is left with a standing line: the window can be closed
        // without a question and a new shift may be started.
        board.SetLine(LineState::Idle);
    }

    // Reads the three labels in the order in which Totals() writes them, so the two lists can be
    // compared as a whole. A change of order in one needs the same change in the other.
    static QStringList TotalsShown(QWidget& window)
    {
        return {Child<QLabel>(window, "Passed")->text(), Child<QLabel>(window, "Failed")->text(),
                Child<QLabel>(window, "Interrupted")->text()};
    }

    // The expected wording for TotalsShown(): Totals(4, 1, 0) gives "Годных: 4", "Брак: 1",
    // "Прервано: 0". The labels' texts are spelt out here once for the tests that compare totals.
    static QStringList Totals(int passed, int failed, int interrupted)
    {
        return {QStringLiteral("Годных: %1").arg(passed), QStringLiteral("Брак: %1").arg(failed),
                QStringLiteral("Прервано: %1").arg(interrupted)};
    }

    // The child may sit several layouts deep, so its corner is mapped to the window's coordinates
    // first. Visibility is asked for as well, because a hidden widget still has a geometry that
    // could lie within the window. Only the window's own edges count here, not those of the
    // widgets in between.
    static bool Inside(const QWidget& window, const QWidget& child)
    {
        const QRect area(child.mapTo(&window, QPoint(0, 0)), child.size());
        return child.isVisible() && window.rect().contains(area);
    }

private slots:
    // Qt Test calls this before each test and again before each data row, so every row starts
    // without a saved set-up or shift.
    void init()
    {
        QFile::remove(iniFile());
        // shiftThatCannotBeKept puts a directory where the shift file belongs, and QFile::remove
        // does not delete directories. When the path is a plain file or absent, this call does
        // nothing and the next line deals with the file.
        QDir(shiftFile()).removeRecursively();
        QFile::remove(shiftFile());
        for (const QString& name : setAside())
            QFile::remove(dir.filePath(name));
    }

    // The tiles fill the screen in the grid that gives each the most room; the
    // totals and both buttons stay in the window whatever the number; the state
    // is large enough to read from across the room. Past a readable size the
    // tiles scroll instead of shrinking.
    void tilesFillTheScreen_data()
    {
        QTest::addColumn<int>("stations");
        QTest::addColumn<QSize>("screen");
        // A row must have more stations than columns: the test looks at the tile with index
        // `columns`, the first one of the second row, and there has to be one.
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("capitals");   // at least, in pixels
        QTest::newRow("16 on a 1080p screen: 4 x 4") << 16 << QSize(1920, 1080) << 4 << 36;
        QTest::newRow("16 on a laptop") << 16 << QSize(1366, 768) << 4 << 20;
        // Eight tiles in three columns make rows of 3, 3 and 2, so a last row that is not full is
        // covered here too.
        QTest::newRow("8 on a laptop") << 8 << QSize(1366, 768) << 3 << 24;
        QTest::newRow("3 on a 1080p screen") << 3 << QSize(1920, 1080) << 2 << 60;
        // Four columns for 64 tiles mean 16 rows, far more than 768 pixels can show at the
        // smallest tile size. This is the only row where the scroll bar is expected to have a
        // range.
        QTest::newRow("64 on a laptop: they scroll") << 64 << QSize(1366, 768) << 4 << 20;
    }
    void tilesFillTheScreen()
    {
        QFETCH(int, stations);
        QFETCH(QSize, screen);
        QFETCH(int, columns);
        QFETCH(int, capitals);
        QSettings store(iniFile(), QSettings::IniFormat);
        ProductionBoard board;
        ProductionWindow window(board, store, ThreeProgrammers());
        window.resize(screen);
        window.show();
        // Sizes are only settled once the window is really on the screen; measuring earlier could
        // read the geometry from before the layout ran.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        Stations(board, stations);
        // QTRY_COMPARE keeps the event loop running until the value matches or time runs out. Once
        // the board holds the stations, the window must already have a tile for each, so the next
        // line compares without waiting.
        QTRY_COMPARE(board.Stations().size(), std::size_t(stations));
        QCOMPARE(window.Tiles().size(), std::size_t(stations));
        QTRY_COMPARE(window.Grid().Columns(), columns);
        QCoreApplication::processEvents();
        // A layout whose contents need more room pushes its window larger. The size still being
        // the one asked for shows that neither the tiles nor the wide totals did so.
        QCOMPARE(window.size(), screen);
        for (const char* name : {"StartStop", "StopNow", "Passed", "Failed", "ShiftBegan", "NewShift", "ShowPlot"})
            QVERIFY2(Inside(window, *Child<QWidget>(window, name)), name);
        const QRect first = window.Tiles().front()->geometry();
        // The tile with index `columns` starts the second row. QRect::bottom() is the last pixel
        // inside the tile, hence the 1, and 6 is the gap between rows: a first tile at top 0 and
        // 200 high has bottom 199, so the next row begins at 206.
        QTRY_COMPARE(window.Tiles()[std::size_t(columns)]->geometry().top(), first.bottom() + 1 + 6);
        // A scroll bar has a maximum above 0 only when the contents are taller than the viewport.
        const bool scrolls = window.Grid().verticalScrollBar()->maximum() > 0;
        QCOMPARE(scrolls, stations == 64);
        for (const StationTileWidget* tile : window.Tiles()) {
            QVERIFY(tile->width() >= StationGrid::SmallestTile().width());
            QVERIFY(tile->height() >= StationGrid::SmallestTile().height());
            QVERIFY2(tile->HeadlineCapitals() >= capitals,
                     qPrintable(QStringLiteral("%1: %2 px capitals in %3x%4, board %5x%6").arg(tile->Headline()).arg(tile->HeadlineCapitals()).arg(tile->width()).arg(tile->height()).arg(window.Grid().width()).arg(window.Grid().height())));
        }
        // Tiles use the width: none stands far narrower than its share of the row.
        QVERIFY(window.Tiles().front()->width() * columns > window.Grid().viewport()->width() * 9 / 10);
    }

    // Which grid gives the tiles the most room, whatever the window: a tile
    // keeps a wide shape; none is made narrower than readable.
    void columnsForTheArea_data()
    {
        QTest::addColumn<int>("tiles");
        QTest::addColumn<QSize>("area");
        QTest::addColumn<int>("columns");
        QTest::newRow("one") << 1 << QSize(800, 600) << 1;
        QTest::newRow("16 wide") << 16 << QSize(1480, 930) << 4;
        // Two columns and eight rows give about 300 x 225 a tile before gaps. The area is higher
        // than it is wide, yet the tiles keep their wide shape.
        QTest::newRow("16 tall and narrow") << 16 << QSize(600, 1800) << 2;
        // One row gives about 450 x 250 a tile, where two columns would leave 900 x 125, which is
        // wide but too low for large text.
        QTest::newRow("4 in a strip") << 4 << QSize(1800, 250) << 4;
        // Here the height no longer decides. Four columns leave about 230 pixels each and five
        // would leave 184, so the width sets the limit and the rows run on below the area.
        QTest::newRow("too many: as many as fit the width") << 64 << QSize(920, 600) << 4;
        // The answer never drops to 0, even when the area is narrower than a single tile; a grid
        // without columns could not place its five tiles.
        QTest::newRow("narrower than one tile") << 5 << QSize(100, 100) << 1;
    }
    void columnsForTheArea()
    {
        QFETCH(int, tiles);
        QFETCH(QSize, area);
        QFETCH(int, columns);
        QCOMPARE(ColumnsFor(tiles, area), columns);
    }

    void tilesShowEachProgrammer()
    {
        QSettings store(iniFile(), QSettings::IniFormat);
        ProductionBoard board;
        ProductionWindow window(board, store, ThreeProgrammers());
        window.show();
        ThreeStates(board);
        QTRY_COMPARE(board.Stations().size(), std::size_t(3));
        QCOMPARE(window.Tiles().size(), std::size_t(3));
        // The third station is the last one ThreeStates changes, so once its tile has turned,
        // those before it can be compared without waiting.
        QTRY_COMPARE(window.Tiles()[2]->Look(), TileLook::Failed);
        // The space before the percent sign is a no-break one, which keeps the number and its sign
        // on one line when the headline wraps. An ordinary space here would make the comparison
        // fail.
        QCOMPARE(window.Tiles()[0]->Headline(), QStringLiteral("Запись 45\u00a0%"));
        QCOMPARE(window.Tiles()[0]->Look(), TileLook::Working);
        QCOMPARE(window.Tiles()[1]->Headline(), QStringLiteral("OK № 1003"));
        QCOMPARE(window.Tiles()[1]->Look(), TileLook::Passed);
        QCOMPARE(window.Tiles()[2]->Headline(), QStringLiteral("ОШИБКА"));
        // The address 0x10 is shown with four digits. The line break in the expected text pins
        // down the whole first line of the detail, while what follows it is left open.
        QVERIFY(window.Tiles()[2]->Detail().startsWith(QStringLiteral("несовпадение по адресу 0x0010\n")));
        QCOMPARE(Child<QLabel>(window, "Passed")->text(), QStringLiteral("Годных: 1"));
        QCOMPARE(Child<QLabel>(window, "Failed")->text(), QStringLiteral("Брак: 1"));
        QCOMPARE(Child<QLabel>(window, "NextSerial")->text(), QStringLiteral("Следующий №: 1005"));
        // The box's parent is asked, not the box itself, because the set-up is locked as a whole
        // and Qt disables the children along with their parent.
        QVERIFY(!Child<QGroupBox>(window, "Numbered")->parentWidget()->isEnabled());   // no set-up while running
    }

    // A tile as small as the window lets it be still shows its headline whole,
    // the longest one too, and the short ones large.
    void headlineShowsWholeInASmallTile_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("atLeastPixels");
        QTest::newRow("no chip") << int(ChipResult::Kind::NoChip) << 28;
        QTest::newRow("ok with its number: the longest") << int(ChipResult::Kind::Ok) << 24;
    }
    void headlineShowsWholeInASmallTile()
    {
        QFETCH(int, kind);
        QFETCH(int, atLeastPixels);
        // The tile is tested alone, without a window or board, so no layout can give it more room
        // than its own minimum size.
        StationTileWidget tile;
        tile.resize(tile.minimumSize());
        tile.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tile));
        StationTile station;
        // Both rows carry the serial 1003 and the address 0x10; the kind alone decides which of
        // them the headline mentions.
        station.State = In(StationState::Phase::TakeOut, 0, 1003, {static_cast<ChipResult::Kind>(kind), 0x10});
        tile.Show(ViewOf(station));
        auto* headline = tile.findChild<FittingLabel*>();
        QVERIFY(headline);
        const QRect area = headline->contentsRect();
        // Measures the text with the font the label has settled on, wrapped and centred in the
        // same area. Word wrap does not break inside a word, so a word too wide for the tile makes
        // the rectangle stick out and the check fail.
        const QRect needed =
            QFontMetrics(headline->font()).boundingRect(area, Qt::AlignCenter | Qt::TextWordWrap, headline->text());
        QVERIFY2(area.contains(needed), qPrintable(QStringLiteral("%1 px text needs %2 x %3 in %4 x %5")
                                                        .arg(headline->font().pixelSize())
                                                        .arg(needed.width())
                                                        .arg(needed.height())
                                                        .arg(area.width())
                                                        .arg(area.height())));
        // QFont::pixelSize() is -1 for a font set in points, so this also fails when the label's
        // size was not chosen in pixels.
        QVERIFY(headline->font().pixelSize() >= atLeastPixels);
    }

    // Space starts and stops wherever the focus is, but a text field of the
    // set-up takes it as a character while the line stands.
    void spaceStartsAndStops()
    {
        QSettings store(iniFile(), QSettings::IniFormat);
        ProductionBoard board;
        ProductionWindow window(board, store, ThreeProgrammers());
        window.show();
        // Keyboard focus only takes effect in the active window, so being exposed is not enough
        // for this test.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QSignalSpy starts(&window, &ProductionWindow::StartRequested);
        QSignalSpy stops(&window, &ProductionWindow::StopRequested);

        auto* image = Child<QLineEdit>(window, "ImageFile");
        image->setFocus();
        QTest::keyClick(image, Qt::Key_Space);
        // The field is empty at the start because init() has removed the settings, so the text
        // must be exactly the one character typed.
        QCOMPARE(image->text(), QStringLiteral(" "));
        QCOMPARE(starts.size(), 0);

        auto* stopNow = Child<QPushButton>(window, "StopNow");
        QTest::keyClick(Child<QPushButton>(window, "StartStop"), Qt::Key_Space);
        QCOMPARE(starts.size(), 1);
        // Nothing in the test answers StartRequested, so the line's state is moved on by hand. The
        // same key then means stop instead of start.
        board.SetLine(LineState::Running);
        stopNow->setFocus();
        // The button with the focus would normally be pressed by Space. The ordinary stop must go
        // out instead, which is why the count is taken on StopRequested.
        QTest::keyClick(stopNow, Qt::Key_Space);
        QCOMPARE(stops.size(), 1);
        board.SetLine(LineState::Stopping);
        QTest::keyClick(window.focusWidget(), Qt::Key_Space);
        // One start and one stop have been counted so far. The sum staying at 2 shows that the
        // last key press caused neither.
        QCOMPARE(stops.size() + starts.size(), 2);   // a stopping line waits for its chips
    }

    // Wherever the focus is, Space runs the line and does nothing else: no port
    // ticked, no file dialog, no box ticked. After a stop the focus is back
    // where Space works.
    void spaceWorksWhereverTheFocusIs_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::newRow("the programmers' list") << "PortList";
        QTest::newRow("a file button") << "ChooseImage";
        QTest::newRow("the family list") << "Family";
        QTest::newRow("the numbers' box") << "Numbered";
        QTest::newRow("the width of the number") << "SerialWidth";
        QTest::newRow("stop now") << "StopNow";
    }
    void spaceWorksWhereverTheFocusIs()
    {
        QFETCH(QString, focus);
        QSettings store(iniFile(), QSettings::IniFormat);
        ProductionBoard board;
        ProductionWindow window(board, store, std::nullopt);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        int dialogs = 0;
        // Stands in for the real dialog, which would block the test, and counts how often it is
        // asked for. It answers without a name; the count must still be 0 after the first key
        // press.
        FileDialog::SetAnswerer([&](const FileDialogRequest&) -> std::optional<QString> {
            ++dialogs;
            return std::nullopt;
        });
        QSignalSpy starts(&window, &ProductionWindow::StartRequested);
        QSignalSpy stops(&window, &ProductionWindow::StopRequested);
        // Taken before the first key press and compared again after both the start and the
        // restart. A port ticked, a box switched or a number changed by Space would show up as a
        // difference.
        const ProductionSettings before = window.Settings();

        auto* target = window.findChild<QWidget*>(focus);
        QVERIFY(target);
        // A disabled widget cannot hold the focus; "StopNow" has nothing to stop while the line
        // stands. In that case the key goes to whatever widget has the focus.
        if (target->isEnabled()) {
            auto* ports = Child<QListWidget>(window, "PortList");
            // Space normally ticks the current entry of a checkable list. Without a current row
            // there would be nothing to tick, and the check on the settings would prove nothing
            // for "PortList".
            ports->setCurrentRow(0);
            target->setFocus();
            QTest::keyClick(target, Qt::Key_Space);
            QCOMPARE(starts.size(), 1);
        } else {
            QTest::keyClick(window.focusWidget(), Qt::Key_Space);
            QCOMPARE(starts.size(), 1);
        }
        QCOMPARE(window.Settings(), before);
        QCOMPARE(dialogs, 0);

        board.SetLine(LineState::Running);
        // The set-up widgets are disabled once the line runs, so the focus is only put back on
        // those that still accept it, such as "StopNow". Otherwise the key goes to the widget that
        // Qt or the window moved the focus to.
        if (target->isEnabled())
            target->setFocus();
        QTest::keyClick(window.focusWidget(), Qt::Key_Space);
        QCOMPARE(stops.size(), 1);
        board.SetLine(LineState::Stopping);
        board.SetLine(LineState::Idle);
        QVERIFY(window.focusWidget());
        // In a text field Space would type a character instead of starting the line, so after a
        // stop the focus must have landed on some other kind of widget.
        QVERIFY(!qobject_cast<QLineEdit*>(window.focusWidget()));
        QTest::keyClick(window.focusWidget(), Qt::Key_Space);
        QCOMPARE(starts.size(), 2);
        QCOMPARE(window.Settings(), before);
        FileDialog::SetAnswerer({});
    }

    void closingWhileChipsAreInProgress_data()
    {
        QTest::addColumn<BoxAnswer>("answer");
        QTest::addColumn<bool>("stops");
        QTest::newRow("yes: stop, then close") << BoxAnswer::Yes << true;
        QTest::newRow("no: the line runs on") << BoxAnswer::No << false;
    }
    void closingWhileChipsAreInProgress()
    {
        QFETCH(BoxAnswer, answer);
        QFETCH(bool, stops);
        MessageRecorder boxes;
        // The recorder answers the question itself and keeps what was asked, so close() returns
        // without a person at the screen.
        boxes.AnswerToQuestions = answer;
        QSettings store(iniFile(), QSettings::IniFormat);
        ProductionBoard board;
        ProductionWindow window(board, store, ThreeProgrammers());
        window.show();
        ThreeStates(board);
        QTRY_VERIFY(board.ChipsInProgress());
        QSignalSpy stopRequests(&window, &ProductionWindow::StopRequested);
        QSignalSpy stopNowRequests(&window, &ProductionWindow::StopNowRequested);
        QSignalSpy holds(&window, &ProductionWindow::HoldRequested);
        QList<QVariant> heldWhileAsked;
        // Runs while the question is open, the only moment at which the hold can be seen in force.
        // QList::value() gives an empty list for an index out of range, so a missing hold fails
        // the later comparison instead of crashing here. No stop may have gone out before the
        // answer.
        boxes.WhileShown = [&](const MessageBoxRequest&) {
            heldWhileAsked = holds.value(holds.size() - 1);
            QCOMPARE(stopRequests.size(), 0);
        };

        // The close is refused with either answer. "No" keeps the window, and "yes" only asks for
        // a stop, since the line still has chips to finish before the window may go.
        QVERIFY(!window.close());
        QCOMPARE(boxes.Boxes.size(), 1);
        QCOMPARE(boxes.Boxes[0].Kind, BoxKind::Question);
        QCOMPARE(boxes.Boxes[0].Caption, QStringLiteral("Подтверждение"));
        QCOMPARE(boxes.Boxes[0].YesText, QStringLiteral("&Да"));
        QCOMPARE(boxes.Boxes[0].NoText, QStringLiteral("&Нет"));
        // Held while asked, let go after: with yes only once the stop is out.
        QCOMPARE(heldWhileAsked, QList<QVariant>{true});
        QCOMPARE(holds.size(), 2);
        QCOMPARE(holds[1], QList<QVariant>{false});
        QCOMPARE(stopRequests.size(), stops ? 1 : 0);
        // Closing uses the ordinary stop; the immediate one stays a choice of its own button.
        QCOMPARE(stopNowRequests.size(), 0);
        QVERIFY(window.isVisible());

        board.SetLine(LineState::Stopping);
        board.SetLine(LineState::Idle);
        // After "yes" the window closes by itself once the line is idle, without a second close().
        // After "no" the same change of state must leave it open, so a stop that came from
        // elsewhere does not close it.
        QTRY_COMPARE(window.isVisible(), !stops);
    }

    // "Выбрать" asks the file dialog, starting from the name in its field; a
    // counter or log may be a new name.
    void choosingFiles_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("filterIndex");
        QTest::newRow("image, plain binary") << "ChooseImage" << "ImageFile" << 2;
        QTest::newRow("counter") << "ChooseCounter" << "CounterFile" << 1;
        QTest::newRow("log") << "ChooseLog" << "LogFile" << 1;
    }
    void choosingFiles()
    {
        QFETCH(QString, button);
        QFETCH(QString, field);
        QFETCH(int, filterIndex);
        QSettings store(iniFile(), QSettings::IniFormat);
        ProductionBoard board;
        ProductionWindow window(board, store, ThreeProgrammers());
        // The entry at index 1 of the format list goes with file filter 2, the value the image row
        // expects. The other two rows expect 1 although the format is set here as well, so their
        // filter must not follow it.
        Child<QComboBox>(window, "Format")->setCurrentIndex(1);
        // click() does nothing on a disabled button, so without this the counter row would record
        // no request at all.
        Child<QGroupBox>(window, "Numbered")->setChecked(true);   // the counter belongs to the numbers
        auto* text = window.findChild<QLineEdit*>(field);
        text->setText(dir.filePath(QStringLiteral("before")));
        QList<FileDialogRequest> asked;
        FileDialog::SetAnswerer([&](const FileDialogRequest& request) -> std::optional<QString> {
            asked.append(request);
            return dir.filePath(QStringLiteral("новый файл"));
        });
        window.findChild<QPushButton*>(button)->click();
        // Taken out before the comparisons, because a failed QCOMPARE leaves the function at once
        // and the answerer refers to the local list `asked`.
        FileDialog::SetAnswerer({});
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].FileName, dir.filePath(QStringLiteral("before")));
        QCOMPARE(asked[0].FilterIndex, filterIndex);
        // The chosen name has to replace the old one in the same field. It does not exist on disk
        // and holds a space and Cyrillic letters, and must come through unchanged.
        QCOMPARE(text->text(), dir.filePath(QStringLiteral("новый файл")));
    }

    // Before Пуск the tiles stand for the programmers chosen, and follow the
    // ticks; a run's tiles stay after it until another programmer is chosen.
    void tilesShowTheChosenProgrammersBeforeTheStart()
    {
        QSettings store(iniFile(), QSettings::IniFormat);
        ProductionSettings settings;
        settings.Ports = {{QStringLiteral("/dev/vetlis-test-a"), QStringLiteral("00 1c a5 07")},
                          {QStringLiteral("/dev/vetlis-test-b"), QString()}};
        // Saved before the window is built, since the window takes its ports and their last known
        // programmers from the store when it is created.
        SaveProductionSettings(store, settings);
        ProductionBoard board;
        ProductionWindow window(board, store, std::nullopt);
        window.show();
        QCOMPARE(window.Tiles().size(), std::size_t(2));
        QCOMPARE(window.Tiles()[0]->Title(), QStringLiteral("/dev/vetlis-test-a · программатор 00\u00a01c\u00a0a5\u00a007"));
        // No programmer was ever noted for this port, so the title is the port alone, without an
        // empty "программатор" part.
        QCOMPARE(window.Tiles()[1]->Title(), QStringLiteral("/dev/vetlis-test-b"));
        for (const StationTileWidget* tile : window.Tiles()) {
            QCOMPARE(tile->Headline(), QStringLiteral("Ждёт пуска"));
            QCOMPARE(tile->Action(), TileAction::None);
        }
        auto* ports = Child<QListWidget>(window, "PortList");
        // Matched by its beginning, as an entry's text can go on after the port with the
        // programmer last seen there. The item is kept, because it is ticked again further down.
        const QList<QListWidgetItem*> second = ports->findItems(QStringLiteral("/dev/vetlis-test-b"), Qt::MatchStartsWith);
        QCOMPARE(second.size(), 1);
        second[0]->setCheckState(Qt::Unchecked);
        QCOMPARE(window.Tiles().size(), std::size_t(1));

        board.RunStarting({});
        board.SetLine(LineState::Running);
        board.StationAdded(0, QStringLiteral("/dev/vetlis-test-a"));
        board.StationChanged(0, In(StationState::Phase::Done));
        QTRY_COMPARE(board.Stations().size(), std::size_t(1));
        board.SetLine(LineState::Idle);
        // The line is idle again, yet the tile still shows how the run ended and has not gone back
        // to "Ждёт пуска".
        QCOMPARE(window.Tiles()[0]->Headline(), QStringLiteral("Остановлен"));
        second[0]->setCheckState(Qt::Checked);
        // Ticking the second port ends the view of the last run: the tiles stand for the chosen
        // programmers again, so there are two and the new one waits for a start.
        QCOMPARE(window.Tiles().size(), std::size_t(2));
        QCOMPARE(window.Tiles()[1]->Headline(), QStringLiteral("Ждёт пуска"));
    }

    // The totals are the shift's: a new Пуск adds to them, and so does the
    // window opened again after it was closed, plot and all.
    void shiftSurvivesReopening()
    {
        QString began;
        {
            QSettings store(iniFile(), QSettings::IniFormat);
            ProductionBoard board;
            ProductionWindow window(board, store, ThreeProgrammers());
            window.show();
            ChipsOnTwo(board, {4, 1, 0, 1005});
            QTRY_COMPARE(TotalsShown(window), Totals(4, 1, 0));
            board.RunStarting({});
            // A run reports its own totals from zero and the shift adds them up: 4 + 1 passed, 1 +
            // 0 failed and 0 + 1 interrupted give 5, 1, 1. The interrupted count is the fifth
            // value, after the next serial.
            board.TotalsChanged({1, 0, 0, 1006, 1});
            QTRY_COMPARE(TotalsShown(window), Totals(5, 1, 1));
            began = Child<QLabel>(window, "ShiftBegan")->text();
            QVERIFY(began.startsWith(QStringLiteral("Смена с ")));
            QVERIFY(window.close());
        }
        QSettings store(iniFile(), QSettings::IniFormat);
        ProductionBoard board;
        ProductionWindow window(board, store, ThreeProgrammers());
        window.show();
        QCOMPARE(TotalsShown(window), Totals(5, 1, 1));
        QCOMPARE(Child<QLabel>(window, "ShiftBegan")->text(), began);
        Child<QPushButton>(window, "ShowPlot")->click();
        QCOMPARE(window.PlotWindow().Plot().Series().size(), std::size_t(2));
        // A copy, not a reference: the plot's series change when more chips finish below, and the
        // old rates are needed for the comparison.
        const std::vector<StationRates> kept = window.PlotWindow().Plot().Series();
        QCOMPARE(kept[0].Station, QStringLiteral("эмулятор 1"));
        // Without this, the three to one on the next line would also hold for two rates of zero.
        QVERIFY(kept[1].PerHour.back() > 0);
        QCOMPARE(kept[0].PerHour.back(), 3 * kept[1].PerHour.back());
        // Within the shift's first minute: the same chips again, twice the rate.
        ChipsOnTwo(board, {2, 0, 0, 1008});
        // The labels follow the reported totals, 5 + 2 passed, although ChipsOnTwo finished four
        // good chips again. The plot follows the chips, so its rates double.
        QTRY_COMPARE(TotalsShown(window), Totals(7, 1, 1));
        QTRY_COMPARE(window.PlotWindow().Plot().Series()[1].PerHour.back(), 2 * kept[1].PerHour.back());
        QCOMPARE(window.PlotWindow().Plot().Series()[0].PerHour.back(), 2 * kept[0].PerHour.back());
        // An empty label shows that the saved shift was read back and written again without a
        // complaint.
        QCOMPARE(Child<QLabel>(window, "Notices")->text(), QString());
    }

    // "Новая смена" only between runs, and only once the person says yes.
    void newShift_data()
    {
        QTest::addColumn<BoxAnswer>("answer");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("yes: all from nothing") << BoxAnswer::Yes << Totals(0, 0, 0);
        QTest::newRow("no: the shift goes on") << BoxAnswer::No << Totals(4, 1, 0);
    }
    void newShift()
    {
        QFETCH(BoxAnswer, answer);
        QFETCH(QStringList, after);
        MessageRecorder boxes;
        boxes.AnswerToQuestions = answer;
        {
            QSettings store(iniFile(), QSettings::IniFormat);
            ProductionBoard board;
            ProductionWindow window(board, store, ThreeProgrammers());
            window.show();
            ChipsOnTwo(board, {4, 1, 0, 1005});
            QTRY_COMPARE(TotalsShown(window), Totals(4, 1, 0));
            auto* newShift = Child<QPushButton>(window, "NewShift");
            QCOMPARE(newShift->text(), QStringLiteral("Новая смена"));
            // Only the state matters here: the button has to be locked while a line runs and free
            // again as soon as it stands.
            board.SetLine(LineState::Running);
            QVERIFY(!newShift->isEnabled());
            board.SetLine(LineState::Idle);
            QVERIFY(newShift->isEnabled());
            QVERIFY(Child<QPushButton>(window, "ShowRejects")->isVisible());

            newShift->click();
            QCOMPARE(boxes.Boxes.size(), 1);
            QCOMPARE(boxes.Boxes[0].Kind, BoxKind::Question);
            QCOMPARE(boxes.Boxes[0].Caption, QStringLiteral("Подтверждение"));
            QCOMPARE(boxes.Boxes[0].YesText, QStringLiteral("&Да"));
            QVERIFY2(boxes.Boxes[0].Text.startsWith(QStringLiteral("Начать новую смену? Итоги смены с ")),
                     qPrintable(boxes.Boxes[0].Text));
            // The question names what would be lost, and the figures are the shift's own, as the
            // labels show them.
            QVERIFY(boxes.Boxes[0].Text.contains(QStringLiteral("годных: 4, брак: 1, прервано: 0")));
            QCOMPARE(TotalsShown(window), after);
            const bool zeroed = answer == BoxAnswer::Yes;
            QCOMPARE(Child<QPushButton>(window, "ShowRejects")->isVisible(), !zeroed);
            Child<QPushButton>(window, "ShowPlot")->click();
            // After "yes" the latest rate of each line must be exactly 0; after "no" it must not
            // be, since both programmers passed chips in ChipsOnTwo.
            for (const StationRates& line : window.PlotWindow().Plot().Series())
                QCOMPARE(line.PerHour.back() == 0, zeroed);
        }
        // As it was left, in the next window too.
        QSettings store(iniFile(), QSettings::IniFormat);
        ProductionBoard board;
        ProductionWindow window(board, store, ThreeProgrammers());
        // This window is never shown: the totals have to be in place once it is constructed.
        QCOMPARE(TotalsShown(window), after);
    }

    // A shift file that cannot be read does not stop the window: the shift
    // starts anew, the file is put aside whole, and the window says so.
    void unreadableShiftFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("notice");
        // Only builds the shift in memory. A file written here would be gone before the test,
        // because init() runs after this function and before each row.
        ShiftTally kept(QDateTime::currentDateTime());
        kept.RunTotals({40, 1, 0});
        QTest::newRow("cut short") << kept.ToJson().left(100) << "файл повреждён";
        QTest::newRow("rubbish") << QByteArray("\x89PNG\r\n\x1a\n\0\0") << "файл повреждён";
        // Valid JSON of the wrong kind. It parses, so the notice has to say that this is no shift
        // file and not that the file is damaged.
        QTest::newRow("some other program's") << QByteArray(R"({"kind": "geometry", "version": 1})")
                                              << "это не файл смены";
    }
    void unreadableShiftFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, notice);
        QFile file(shiftFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        QSettings store(iniFile(), QSettings::IniFormat);
        ProductionBoard board;
        ProductionWindow window(board, store, ThreeProgrammers());
        window.show();
        QCOMPARE(TotalsShown(window), Totals(0, 0, 0));
        const QString said = Child<QLabel>(window, "Notices")->text();
        QVERIFY2(said.contains(notice), qPrintable(said));
        QCOMPARE(setAside().size(), 1);
        // The notice must give the full path of the file put aside, so that the person can find
        // it. Exactly one such file was counted just before.
        QVERIFY2(said.contains(dir.filePath(setAside().front())), qPrintable(said));
        QFile aside(dir.filePath(setAside().front()));
        QVERIFY(aside.open(QIODevice::ReadOnly));
        // Compared byte for byte: the unreadable file is moved, not repaired or rewritten.
        QCOMPARE(aside.readAll(), content);
        // The new shift is kept in its place.
        ChipsOnTwo(board, {4, 1, 0, 1005});
        QTRY_COMPARE(TotalsShown(window), Totals(4, 1, 0));
        QVERIFY(window.close());
        // Read from disk and not from the window, after close() has had the shift saved. The extra
        // parentheses keep the macro from splitting the braces at their commas.
        QCOMPARE(LoadShiftFile(shiftFile()).Shift->Totals(), (ShiftCounts{4, 1, 0}));
    }

    // A shift that cannot be written is said, once, and the line goes on.
    void shiftThatCannotBeKept()
    {
        // A directory in the file's place makes both reading and writing fail, whatever rights the
        // user running the test has.
        QVERIFY(QDir().mkpath(shiftFile()));
        QSettings store(iniFile(), QSettings::IniFormat);
        ProductionBoard board;
        ProductionWindow window(board, store, ThreeProgrammers());
        window.show();
        // The keeper's moment after a change on the test's clock: the saves
        // are waited for, not guessed past.
        auto* keeper = window.findChild<ShiftKeeper*>();
        QVERIFY(keeper);
        keeper->SaveAfter(std::chrono::milliseconds(100));
        const QString cannotSave = QStringLiteral("Не могу сохранить итоги смены в ");
        // Opening the window gives two notices, in this order: the shift could not be read, and
        // the new one could not be saved.
        QCOMPARE(board.Notices().size(), 2);
        QVERIFY2(board.Notices()[0].startsWith(QStringLiteral("Не могу прочитать итоги смены из ")),
                 qPrintable(board.Notices()[0]));
        QVERIFY2(board.Notices()[1].startsWith(cannotSave), qPrintable(board.Notices()[1]));
        QVERIFY(Child<QLabel>(window, "Notices")->text().contains(cannotSave));
        // A run clears the notices: the first save of its chips says it again, once.
        ChipsOnTwo(board, {4, 1, 0, 1005});
        QTRY_COMPARE(TotalsShown(window), Totals(4, 1, 0));
        // filter() keeps the notices that contain the text, so its size counts how often the
        // failure was reported, whatever other notices there are.
        QTRY_COMPARE(board.Notices().filter(cannotSave).size(), 1);
        board.RunStarting({});
        board.TotalsChanged({1, 0, 0, 1006, 0});
        QTRY_COMPARE(TotalsShown(window), Totals(5, 1, 0));
        QTRY_COMPARE(board.Notices().filter(cannotSave).size(), 1);
        // The second report of the same run, so it replaces the first one instead of adding to it:
        // 4 from the run before and 2 from this one make 6, not 7.
        board.TotalsChanged({2, 0, 0, 1007, 0});
        QTRY_COMPARE(TotalsShown(window), Totals(6, 1, 0));
        // A pending save first has to be seen and then has to end. Otherwise the count below could
        // be taken before the second attempt was made and would pass for no reason.
        QVERIFY(keeper->SavePending());
        QTRY_VERIFY(!keeper->SavePending());   // that chip's save has failed too
        QCOMPARE(board.Notices().filter(cannotSave).size(), 1);
        // The failed save is the only notice left; the one about reading went when the run
        // started.
        QCOMPARE(board.Notices().size(), 1);
    }

    // The plot draws each programmer's chips per hour in its own colour, and
    // only the programmers there are.
    void plotAfterChipsOnTwoStations()
    {
        QSettings store(iniFile(), QSettings::IniFormat);
        ProductionBoard board;
        ProductionWindow window(board, store, ThreeProgrammers());
        window.resize(1366, 768);
        window.show();
        ChipsOnTwo(board, {4, 1, 0, 1005});
        QTRY_COMPARE(TotalsShown(window), Totals(4, 1, 0));
        auto* showPlot = Child<QPushButton>(window, "ShowPlot");
        QVERIFY(Inside(window, *showPlot));
        showPlot->click();
        const ShiftPlotWindow& plotWindow = window.PlotWindow();
        QVERIFY(plotWindow.isVisible());
        const std::vector<StationRates>& series = plotWindow.Plot().Series();
        // Three programmers were offered but only two took part in the run, so there are two
        // lines.
        QCOMPARE(series.size(), std::size_t(2));
        QCOMPARE(series[0].Station, QStringLiteral("эмулятор 1"));
        QCOMPARE(series[1].Station, QStringLiteral("эмулятор 2"));
        QVERIFY(series[1].PerHour.back() > 0);
        QCOMPARE(series[0].PerHour.back(), 3 * series[1].PerHour.back());

        const QImage drawn = Child<ShiftPlot>(window, "ShiftPlot")->grab().toImage();
        // Counts exact matches only, so pixels blended at the edges of a line are left out. The
        // comparison adds 1 or 0 for each pixel.
        const auto pixelsOf = [&](const QColor& colour) {
            int count = 0;
            for (int y = 0; y < drawn.height(); ++y) {
                for (int x = 0; x < drawn.width(); ++x)
                    count += drawn.pixelColor(x, y) == colour;
            }
            return count;
        };
        QVERIFY(pixelsOf(ShiftPlot::StationColour(0)) > 20);
        QVERIFY(pixelsOf(ShiftPlot::StationColour(1)) > 20);
        // The third colour must be missing altogether, which also rules out a legend entry or an
        // empty line for a programmer that did not run.
        QCOMPARE(pixelsOf(ShiftPlot::StationColour(2)), 0);
    }

    void setupIsRememberedBetweenRuns()
    {
        {
            QSettings store(iniFile(), QSettings::IniFormat);
            ProductionBoard board;
            ProductionWindow window(board, store, std::nullopt);
            window.show();
            auto* family = Child<QComboBox>(window, "Family");
            family->setCurrentIndex(1);
            // setCurrentIndex() does not emit activated(), which QComboBox sends only for a choice
            // made by a person. It is sent by hand so that the window reacts as it would to a real
            // choice.
            emit family->activated(1);
            Child<QComboBox>(window, "Size")->setCurrentIndex(2);
            Child<QLineEdit>(window, "ImageFile")->setText(dir.filePath(QStringLiteral("прошивка.hex")));
            Child<QGroupBox>(window, "Numbered")->setChecked(true);
            Child<QLineEdit>(window, "SerialAddress")->setText(QStringLiteral("0x10"));
            Child<QSpinBox>(window, "SerialWidth")->setValue(2);
            Child<QComboBox>(window, "ByteOrder")->setCurrentIndex(1);
            Child<QLineEdit>(window, "FirstSerial")->setText(QStringLiteral("1000"));
            Child<QLineEdit>(window, "CounterFile")->setText(dir.filePath(QStringLiteral("counter")));
            Child<QLineEdit>(window, "LogFile")->setText(dir.filePath(QStringLiteral("log.csv")));
            auto* ports = Child<QListWidget>(window, "PortList");
            QVERIFY(ports->count() >= 4);   // COM1..COM4 at least
            // Rows count from 0, so item 1 is the second port, COM2. That is why
            // ComPortSystemName(2) is expected below.
            ports->item(1)->setCheckState(Qt::Checked);
            QVERIFY(window.close());
        }
        QSettings store(iniFile(), QSettings::IniFormat);
        const ProductionSettings kept = LoadProductionSettings(store);
        QCOMPARE(kept.Chip.FamilyIndex, 1);
        QCOMPARE(kept.Chip.SizeIndex, 2);
        QCOMPARE(kept.SerialAddress, 0x10u);
        QCOMPARE(kept.SerialWidth, 2);
        QCOMPARE(kept.SerialEncoding, NumberEncoding::BigEndian);
        QCOMPARE(kept.FirstSerial, 1000u);
        QCOMPARE(kept.Ports.size(), 1);
        QCOMPARE(kept.Ports[0].SystemName, ComPortSystemName(2));

        // The next window opens as this one was left, and names the programmer
        // that answered on the port last time.
        ProductionBoard board;
        ProductionWindow window(board, store, std::nullopt);
        // The whole set-up is compared in one go, so a setting that is saved but not put back into
        // its widget shows up here too.
        QCOMPARE(window.Settings(), kept);
        board.RunStarting({});
        board.StationAdded(0, ComPortSystemName(2));
        board.ProgrammerIdentified(0, QStringLiteral("00 1c a5 09"));
        // The store is read anew at each attempt until the programmer has been noted with its
        // port. value(0) gives an empty entry rather than a crash if the list of ports is empty.
        QTRY_COMPARE(LoadProductionSettings(store).Ports.value(0).Programmer, QStringLiteral("00 1c a5 09"));
        auto* ports = Child<QListWidget>(window, "PortList");
        QVERIFY(ports->item(1)->text().contains(QStringLiteral("программатор 00 1c a5 09")));
    }
};

// Supplies main() with an application object and runs the private slots. The class has Q_OBJECT in
// a .cpp file, so the moc output has to be included after it, or its meta-object would be missing
// at link time.
QTEST_MAIN(ProductionWindowTest)
#include "tst_production_window.moc"
