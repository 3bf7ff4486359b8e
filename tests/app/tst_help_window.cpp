// The help window: its fixed text, and how it is shown and hidden beside the
// main window.
#include "MainWindowFixture.h"

#include "app/HelpWindow.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTest>

using namespace vetlis;
using namespace vetlis::test;

namespace {

// Checks the help window's text line by line, then its layout and behaviour beside the main
// window. HelpText holds the expected lines and feeds textLines() one row each, while
// textIsWhole() fixes the total so that no extra line slips by. Tests of the text alone build a
// HelpWindow directly; the others take the one from the form's Help(). Those that show it click
// the help button and wait for it to be exposed or active before relying on layout, focus or keys,
// since these arrive through the event loop.
struct HelpLine {
    int number;
    int leadingSpaces;
    const char* text;
};

const HelpLine HelpText[] = {
    {1, 7, "Порядок работы с программатором Ветлис."},
    {2, 0, ""},
    {3, 0, ""},
    {4, 0, "1. Программирование микросхемы памяти."},
    {5, 0, ""},
    {6, 4, "1.1 Подключите программатор к любому свободному"},
    {7, 8, "COM-порту компьютера и источнику питания."},
    {8, 0, ""},
    {9, 4, "1.2 Установите номер используемого порта в поле"},
    {10, 8, "\"COM Порт\" программы. Правильность подключения"},
    {11, 8, "можно проверить, нажав кнопку \"i\" - при этом должна"},
    {12, 8, "отобразиться версия и серийный номер программатора."},
    {13, 0, ""},
    {14, 4, "1.3 Выберите семейство и объем памяти микросхемы в"},
    {15, 8, "соответствующих полях интерфейса программы."},
    {16, 8, "Например, для микросхемы AT24LC256 следует выбрать"},
    {17, 8, "\"24(I2C)\" и \"256\" соответственно."},
    {18, 0, ""},
    {19, 4, "1.4 Установите микросхему в колодку программатора."},
    {20, 8, "Проверьте соответствие положения вывода 1"},
    {21, 8, "микросхемы маркировке на корпусе программатора."},
    {22, 0, ""},
    {23, 4, "1.5 Установите формат файла данных в поле \"Формат"},
    {24, 8, "файла\" и выберите файл прошивки кнопкой \"Выбрать\"."},
    {25, 8, "Поддерживаются форматы Intel HEX (файлы с"},
    {26, 8, "расширением HEX) и Plain binary (двоичный образ"},
    {27, 8, "содержимого памяти)."},
    {28, 0, ""},
    {29, 4, "1.6 Запустите процесс программирования кнопкой"},
    {30, 8, "\"Записать\". Правильность записи можно проверить"},
    {31, 8, "кнопкой \"Сравнить\"."},
    {32, 0, ""},
    {33, 0, "2. Чтение микросхемы памяти."},
    {34, 0, ""},
    {35, 4, "2.1 Подготовка программатора осуществляется"},
    {36, 8, "аналогично процедуре записи (п.п. 1.1-1.4)."},
    {37, 0, ""},
    {38, 4, "2.2 Установите формат файла данных в поле \"Формат"},
    {39, 8, "файла\"."},
    {40, 0, ""},
    {41, 4, "2.3 Нажмите кнопку \"Выбрать\", выберите каталог и"},
    {42, 8, "введите имя файла, в который будет помещена"},
    {43, 8, "считанная прошивка."},
    {44, 0, ""},
    {45, 4, "2.4 Запустите процедуру чтения кнопкой \"Прочитать\"."},
};

// Looks the widget up by object name and type; findChild gives null when either no longer matches,
// so both must agree with HelpWindow.
QPlainTextEdit* Memo(HelpWindow* help)
{
    return help->findChild<QPlainTextEdit*>(QStringLiteral("helpText"));
}

QPushButton* CloseButton(HelpWindow* help)
{
    return help->findChild<QPushButton*>(QStringLiteral("closeButton"));
}

} // namespace

class HelpWindowTest : public QObject {
    Q_OBJECT
private slots:
    void textLines_data();
    void textLines();
    void textIsWhole();
    void linesAreNotBroken();
    void window();
    void textCannotBeEdited();
    void shownByQuestionMark();
    void questionMarkWhileVisibleChangesNothing();
    void hiddenAndShownAgain_data();
    void hiddenAndShownAgain();
    void mainWindowStaysUsable();
};

void HelpWindowTest::textLines_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("leadingSpaces");
    QTest::addColumn<QString>("text");
    for (const HelpLine& line : HelpText)
        QTest::addRow("line %d", line.number)
            << line.number << line.leadingSpaces << QString::fromUtf8(line.text);
}

void HelpWindowTest::textLines()
{
    QFETCH(int, number);
    QFETCH(int, leadingSpaces);
    QFETCH(QString, text);

    HelpWindow help;
    const QStringList lines = Memo(&help)->toPlainText().split(QLatin1Char('\n'));
    // Checked first because at() must not be given an index past the end; a text that is too short
    // then shows up as an ordinary test failure.
    QVERIFY(number <= lines.size());
    QCOMPARE(lines.at(number - 1), QString(leadingSpaces, QLatin1Char(' ')) + text);
}

void HelpWindowTest::textIsWhole()
{
    HelpWindow help;
    const QString text = Memo(&help)->toPlainText();
    // Counts the pieces between line feeds, so a line feed at the end would give 46; the
    // row-by-row test would miss such an extra line.
    QCOMPARE(text.split(QLatin1Char('\n')).size(), 45);
    QCOMPARE(Memo(&help)->document()->blockCount(), 45);
    QVERIFY2(!text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\t')),
             "lines are ended by line feeds only and indented with spaces");
    QVERIFY(text.contains(QStringLiteral("\"24(I2C)\" и \"256\" соответственно.")));
}

void HelpWindowTest::linesAreNotBroken()
{
    MainWindowFixture f;
    QVERIFY(f.ShowActive());
    QTest::mouseClick(f.Button("helpButton"), Qt::LeftButton);
    QPlainTextEdit* memo = Memo(f.form.Help());
    // Wrapping depends on the width of the text area, so the window is shown before lines are
    // measured.
    QVERIFY(QTest::qWaitForWindowExposed(f.form.Help()));

    // Each line of the text is one line on the screen, as written.
    auto* layout = qobject_cast<QPlainTextDocumentLayout*>(memo->document()->documentLayout());
    QVERIFY(layout != nullptr);
    for (QTextBlock block = memo->document()->begin(); block.isValid(); block = block.next()) {
        // QPlainTextEdit lays out blocks lazily, so one below the visible part may have no lines
        // yet; laying it out first gives lineCount() a real value. An empty block counts as one
        // line, a wrapped one as two or more.
        layout->ensureBlockLayout(block);
        QVERIFY2(block.layout()->lineCount() == 1, qPrintable(block.text()));
    }
}

void HelpWindowTest::window()
{
    MainWindowFixture f;
    HelpWindow* help = f.form.Help();
    QVERIFY(help->isHidden());
    QCOMPARE(help->windowTitle(), QStringLiteral("Справка"));
    QVERIFY(help->isWindow());
    QCOMPARE(help->windowModality(), Qt::NonModal);
    QCOMPARE(help->size(), QSize(609, 427));
    // Equal minimum and maximum sizes mean the window cannot be resized, which goes with the fixed
    // geometry checked below.
    QCOMPARE(help->minimumSize(), help->maximumSize());
    QVERIFY(!help->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(help->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(help->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));

    QPlainTextEdit* memo = Memo(help);
    QCOMPARE(memo->geometry(), QRect(8, 8, 593, 369));
    QVERIFY(memo->isReadOnly());
    QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // pixelSize() is -1 for a font set in points, so this also requires a size given in pixels, as
    // the layout is.
    QCOMPARE(memo->font().pixelSize(), 19);
    QCOMPARE(CloseButton(help)->geometry(), QRect(271, 392, 75, 25));
    QCOMPARE(CloseButton(help)->text(), QStringLiteral("Закрыть"));
    QCOMPARE(help->font().pixelSize(), 11);
}

void HelpWindowTest::textCannotBeEdited()
{
    MainWindowFixture f;
    QVERIFY(f.ShowActive());
    QTest::mouseClick(f.Button("helpButton"), Qt::LeftButton);
    HelpWindow* help = f.form.Help();
    QVERIFY(WaitUntilActive(help));
    QPlainTextEdit* memo = Memo(help);
    const QString before = memo->toPlainText();

    memo->setFocus();
    QTest::keyClicks(memo, QStringLiteral("abc"));
    QTest::keyClick(memo, Qt::Key_Delete);
    QTest::keyClick(memo, Qt::Key_Backspace);
    QTest::keyClick(memo, Qt::Key_Return);
    QCOMPARE(memo->toPlainText(), before);

    // The text is longer than the window: it scrolls.
    QScrollBar* scroll = memo->verticalScrollBar();
    // Without something to scroll, value and maximum would both be 0 and the check after Ctrl+End
    // would prove nothing.
    QVERIFY(scroll->maximum() > 0);
    QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(scroll->value(), scroll->maximum());
}

void HelpWindowTest::shownByQuestionMark()
{
    MainWindowFixture f;
    QVERIFY(f.ShowActive());
    HelpWindow* help = f.form.Help();

    QTest::mouseClick(f.Button("helpButton"), Qt::LeftButton);

    QVERIFY(help->isVisible());
    QVERIFY(WaitUntilActive(help));
    QCOMPARE(QApplication::focusWidget(), CloseButton(help));
    const QPoint screenCentre = help->screen()->availableGeometry().center();
    // geometry() is the area inside the window frame, so a title bar can put its centre off the
    // middle even when the framed window is centred; up to 6 pixels each way are accepted.
    const QPoint offCentre = help->geometry().center() - screenCentre;
    QVERIFY2(qAbs(offCentre.x()) <= 6 && qAbs(offCentre.y()) <= 6, "opens centred on the screen");
}

void HelpWindowTest::questionMarkWhileVisibleChangesNothing()
{
    MainWindowFixture f;
    QVERIFY(f.ShowActive());
    HelpWindow* help = f.form.Help();
    QTest::mouseClick(f.Button("helpButton"), Qt::LeftButton);
    QVERIFY(WaitUntilActive(help));
    // Puts the main window in front while help stays open, so a second click that raised help
    // would be noticed.
    f.form.activateWindow();
    QVERIFY(WaitUntilActive(&f.form));

    QTest::mouseClick(f.Button("helpButton"), Qt::LeftButton);
    // Activation comes through the event loop; a check made at once could pass before a late one
    // arrived.
    QTest::qWait(50);

    QVERIFY(help->isVisible());
    QVERIFY2(QApplication::activeWindow() == &f.form, "the help window is not brought forward");
    QVERIFY(f.boxes.Boxes.isEmpty());
}

void HelpWindowTest::hiddenAndShownAgain_data()
{
    QTest::addColumn<bool>("titleBarClose");
    QTest::newRow("Закрыть") << false;
    QTest::newRow("title-bar close") << true;
}

void HelpWindowTest::hiddenAndShownAgain()
{
    QFETCH(bool, titleBarClose);

    MainWindowFixture f;
    QVERIFY(f.ShowActive());
    HelpWindow* help = f.form.Help();
    QTest::mouseClick(f.Button("helpButton"), Qt::LeftButton);
    QVERIFY(WaitUntilActive(help));
    // A place away from the centred one, so that reopening at the centre can be told apart from
    // keeping the position.
    const QPoint movedTo = help->pos() + QPoint(40, 30);
    help->move(movedTo);

    // Both ways must only hide the window: the same help pointer is used again below. close()
    // returns false if the close is refused.
    if (titleBarClose)
        QVERIFY(help->close());
    else
        QTest::mouseClick(CloseButton(help), Qt::LeftButton);
    QVERIFY(help->isHidden());
    QVERIFY(f.form.isVisible());

    QVERIFY2(WaitUntilActive(&f.form), "the person is back in the main window");

    QTest::mouseClick(f.Button("helpButton"), Qt::LeftButton);
    QVERIFY(WaitUntilActive(help));
    QCOMPARE(help->pos(), movedTo);
    QCOMPARE(QApplication::focusWidget(), CloseButton(help));
    QCOMPARE(Memo(help)->toPlainText().split(QLatin1Char('\n')).size(), 45);
}

void HelpWindowTest::mainWindowStaysUsable()
{
    MainWindowFixture f;
    QVERIFY(f.ShowActive());
    QTest::mouseClick(f.Button("helpButton"), Qt::LeftButton);
    QVERIFY(WaitUntilActive(f.form.Help()));

    QVERIFY(QApplication::activeModalWidget() == nullptr);
    // Works the main window while help is open: item 2 must still reach the size list, which shows
    // 46, and the state, where the size becomes 128.
    Choose(f.List("familyList"), 2);
    QCOMPARE(f.List("sizeList")->currentText(), QStringLiteral("46"));
    QCOMPARE(f.state->chip.ChipSize, 128u);
    QVERIFY(f.form.Help()->isVisible());
}

QTEST_MAIN(HelpWindowTest)
#include "tst_help_window.moc"
