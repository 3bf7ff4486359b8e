// The message boxes: the three kinds as the person sees them, the error box for
// an error that ends a handler, and the seam tests answer through.
#include "MessageRecorder.h"

#include "app/ErrorBox.h"
#include "app/HandlerBoundary.h"
#include "app/MessageBoxes.h"
#include "link/PortError.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <stdexcept>

using namespace vetlis;
using namespace vetlis::test;

namespace {

// What a box showed, copied out while it was open, because the test reads it after the call that
// showed the box has returned.
struct SeenBox {
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    int width = 0;
};

// A title bar needs the caption's width in the window manager's bold title face,
// and beside it the window icon and the minimise, maximise and close buttons, each
// at least as wide as the caption's text is high. Below that the manager cuts the
// caption to "...".
int NarrowestWholeCaption(const QString& caption)
{
    QFont title = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    title.setBold(true);
    const QFontMetrics metrics(title);
    // The four heights stand for the icon and the three buttons: a caption 60 pixels wide with
    // text 20 high needs 60 + 4 * 20 = 140.
    return metrics.horizontalAdvance(caption) + 4 * metrics.height();
}

// Waits on the event loop for the modal box, notes what it shows and closes it
// with the given button text, or with Escape when that is empty.
void CloseNextBox(SeenBox& seen, const QString& press)
{
    // Allocated on the heap because it has to go on ticking after this function returns. The
    // caller then shows the box, whose own event loop delivers the ticks; seen must live until the
    // box has closed.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, &seen, press] {
        // Ticks that come before the box is up find no modal message box and leave the timer
        // running for another try.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr)
            return;
        // Stopped before the press so that no later tick handles the box twice. deleteLater is
        // used because the timer is still inside its own signal here.
        poll->stop();
        poll->deleteLater();
        // Everything is read before a button is pressed, since the box may be gone afterwards.
        seen.caption = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.width = box->width();
        for (QAbstractButton* button : box->buttons())
            seen.buttons.append(button->text());
        if (press.isEmpty()) {
            QTest::keyClick(box, Qt::Key_Escape);
            return;
        }
        // The text has to match in full, including the ampersand that marks the shortcut letter,
        // so Yes is given as &Yes.
        for (QAbstractButton* button : box->buttons())
            if (button->text() == press)
                button->click();
    });
    poll->start(10);
}

} // namespace

// Covers the boxes at three levels. The first tests open real ones, with CloseNextBox armed
// beforehand to note and close them; later ones install a MessageRecorder, which takes the box and
// answers in its place, so nothing appears. The tests for the full stop and the title call plain
// text functions and need no box. The last two run code that may throw and check that the error
// becomes one box.
class MessageBoxesTest : public QObject {
    Q_OBJECT
private slots:
    void realBoxes_data();
    void realBoxes();
    void errorBox();
    void wideEnoughForItsCaption_data();
    void wideEnoughForItsCaption();
    void answererTakesEveryBox();
    void fullStop_data();
    void fullStop();
    void applicationTitle_data();
    void applicationTitle();
    void handlerBoundary_data();
    void handlerBoundary();
    void startUpError_data();
    void startUpError();
};

// The Escape rows fix what dismissing a box means: a question counts as No, and a box with a
// single button as Ok.
void MessageBoxesTest::realBoxes_data()
{
    QTest::addColumn<BoxKind>("type");
    QTest::addColumn<QString>("press");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QStringList>("buttonTexts");
    QTest::addColumn<BoxAnswer>("result");

    const QStringList ok{"OK"};
    const QStringList yesNo{"&Yes", "&No"};
    QTest::newRow("error") << BoxKind::Error << "OK" << "Error"
                           << int{QMessageBox::Critical} << ok << BoxAnswer::Ok;
    QTest::newRow("information") << BoxKind::Information << "OK" << "Information"
                                 << int{QMessageBox::Information} << ok << BoxAnswer::Ok;
    QTest::newRow("question, Yes") << BoxKind::Question << "&Yes" << "Confirm"
                                   << int{QMessageBox::Question} << yesNo << BoxAnswer::Yes;
    QTest::newRow("question, No") << BoxKind::Question << "&No" << "Confirm"
                                  << int{QMessageBox::Question} << yesNo << BoxAnswer::No;
    QTest::newRow("question, Escape") << BoxKind::Question << "" << "Confirm"
                                      << int{QMessageBox::Question} << yesNo << BoxAnswer::No;
    QTest::newRow("error, Escape") << BoxKind::Error << "" << "Error"
                                   << int{QMessageBox::Critical} << ok << BoxAnswer::Ok;
}

void MessageBoxesTest::realBoxes()
{
    QFETCH(BoxKind, type);
    QFETCH(QString, press);
    QFETCH(QString, caption);
    QFETCH(int, icon);
    QFETCH(QStringList, buttonTexts);
    QFETCH(BoxAnswer, result);

    SeenBox seen;
    // Armed first because ShowBox does not return until the box is closed.
    CloseNextBox(seen, press);
    const QString text = QStringLiteral("Файл с таким именем уже существует. Перезаписать?");
    QCOMPARE(ShowBox(text, type), result);

    QCOMPARE(seen.caption, caption);
    QCOMPARE(seen.text, text);
    QCOMPARE(int{seen.icon}, icon);
    // The platform's style decides the order of the buttons, so both lists are sorted and just the
    // set is compared.
    seen.buttons.sort();
    buttonTexts.sort();
    QCOMPARE(seen.buttons, buttonTexts);
}

void MessageBoxesTest::errorBox()
{
    SeenBox seen;
    CloseNextBox(seen, QStringLiteral("OK"));
    ShowException(QStringLiteral("Cannot open /dev/ttyUSB0: Permission denied"));

    // An error that ended a handler carries the program's title, whereas a box of kind Error is
    // captioned Error.
    QCOMPARE(seen.caption, ApplicationTitle());
    // The text was passed without a full stop; ShowException adds it.
    QCOMPARE(seen.text, QStringLiteral("Cannot open /dev/ttyUSB0: Permission denied."));
    QCOMPARE(int{seen.icon}, int{QMessageBox::Critical});
    QCOMPARE(seen.buttons, QStringList{"OK"});
}

void MessageBoxesTest::wideEnoughForItsCaption_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("error") << "error";
    QTest::newRow("information") << "information";
    QTest::newRow("question") << "question";
    QTest::newRow("error that ended a handler") << "handler";
}

void MessageBoxesTest::wideEnoughForItsCaption()
{
    // The shortest texts the tool shows; the box would be no wider than they are.
    QFETCH(QString, kind);
    SeenBox seen;
    // Escape closes all four kinds, so one call serves whichever branch runs below.
    CloseNextBox(seen, QString());
    if (kind == "error")
        ShowBox(QStringLiteral("OK!"), BoxKind::Error);
    else if (kind == "information")
        ShowBox(QStringLiteral("OK!"), BoxKind::Information);
    else if (kind == "question")
        ShowBox(QStringLiteral("?"), BoxKind::Question);
    else
        ShowException(QStringLiteral("x"));
    // Checked first because the width needed is worked out from the caption; without one the next
    // check would ask for too little.
    QVERIFY(!seen.caption.isEmpty());
    QVERIFY2(seen.width >= NarrowestWholeCaption(seen.caption),
             qPrintable(QStringLiteral("%1 px for \"%2\"").arg(seen.width).arg(seen.caption)));
}

void MessageBoxesTest::answererTakesEveryBox()
{
    MessageRecorder boxes;
    // Set to No so that the answer can be told apart from a plain Ok; it applies to questions, and
    // the information box below still gets Ok.
    boxes.AnswerToQuestions = BoxAnswer::No;
    QCOMPARE(ShowBox(QStringLiteral("Перезаписать?"), BoxKind::Question), BoxAnswer::No);
    QCOMPARE(ShowBox(QStringLiteral("OK!"), BoxKind::Information), BoxAnswer::Ok);
    ShowException(QStringLiteral("boom"));

    QCOMPARE(boxes.Boxes.size(), 3);
    QCOMPARE(boxes.Boxes.at(0).Caption, QStringLiteral("Confirm"));
    QCOMPARE(boxes.Boxes.at(1).Caption, QStringLiteral("Information"));
    // The captions are the same as those of the real boxes, so tests that use the recorder can
    // rely on them.
    QCOMPARE(boxes.Boxes.at(2).Caption, ApplicationTitle());
    QCOMPARE(boxes.Boxes.at(2).Text, QStringLiteral("boom."));
    QCOMPARE(boxes.Boxes.at(2).Kind, BoxKind::Error);
    // Confirms that the recorder stood in for the boxes and none was left open.
    QVERIFY(QApplication::activeModalWidget() == nullptr);
}

// The last character decides by its place in the character order: one that sorts after the full
// stop gets a stop added, while the stop itself and those before it do not. Slash, 0x2F, is just
// above the stop, 0x2E, and gets one; hyphen, 0x2D, is just below and does not.
void MessageBoxesTest::fullStop_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");

    QTest::newRow("latin letter") << "Access denied" << "Access denied.";
    QTest::newRow("cyrillic letter") << "Нет порта" << "Нет порта.";
    QTest::newRow("digit") << "Error 5" << "Error 5.";
    QTest::newRow("question mark") << "Why?" << "Why?.";
    QTest::newRow("slash sorts after the stop") << "/dev/ttyS0/" << "/dev/ttyS0/.";
    QTest::newRow("full stop") << "Done." << "Done.";
    QTest::newRow("exclamation") << "Ошибка!" << "Ошибка!";
    QTest::newRow("comma") << "a," << "a,";
    QTest::newRow("space") << "a " << "a ";
    QTest::newRow("closing parenthesis sorts before") << "(x)" << "(x)";
    QTest::newRow("hyphen sorts before") << "a-" << "a-";
    QTest::newRow("empty") << "" << "";
}

void MessageBoxesTest::fullStop()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(WithFullStop(text), shown);
}

// The title is the file name without folder and .exe, with the letters after the first made lower
// case. The first keeps its case, so vetLis gives vetlis and VETLIS gives Vetlis. With two dots
// just the last part is dropped: VETLIS.Tool.exe becomes Vetlis.tool.
void MessageBoxesTest::applicationTitle_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");

    QTest::newRow("installed") << "/usr/bin/vetlis" << "vetlis";
    QTest::newRow("build folder") << "/work/build/app/vetlis" << "vetlis";
    QTest::newRow("windows, upper case") << "C:/Program Files/Vetlis/VETLIS.EXE" << "Vetlis";
    QTest::newRow("first letter kept upper") << "C:/Tools/Vetlis.exe" << "Vetlis";
    QTest::newRow("mixed case") << "/opt/vetLis" << "vetlis";
    QTest::newRow("two dots") << "/opt/VETLIS.Tool.exe" << "Vetlis.tool";
}

void MessageBoxesTest::applicationTitle()
{
    QFETCH(QString, path);
    QFETCH(QString, title);
    // The path is passed in as text, so the Windows rows can be checked on other systems too.
    QCOMPARE(ApplicationTitleFor(path), title);
}

void MessageBoxesTest::handlerBoundary_data()
{
    QTest::addColumn<QString>("thrown");
    QTest::addColumn<QString>("shown");

    QTest::newRow("port error") << "port" << "Cannot open COM9: No such file or directory.";
    QTest::newRow("any standard error") << "standard" << "vector too long.";
    QTest::newRow("nothing thrown") << "" << "";
}

void MessageBoxesTest::handlerBoundary()
{
    QFETCH(QString, thrown);
    QFETCH(QString, shown);

    MessageRecorder boxes;
    bool ranToTheEnd = false;
    // The boundary has to catch what the lambda throws; an exception that got past it would leave
    // this slot and end the test run.
    AtHandlerBoundary([&] {
        if (thrown == "port")
            throw PortError("Cannot open COM9: No such file or directory");
        if (thrown == "standard")
            throw std::length_error("vector too long");
        // Reached in the row that throws nothing, which shows that the boundary lets ordinary work
        // run through.
        ranToTheEnd = true;
    });

    QCOMPARE(ranToTheEnd, thrown.isEmpty());
    // One error gives exactly one box, and a clean run gives none.
    QCOMPARE(boxes.Boxes.size(), thrown.isEmpty() ? 0 : 1);
    if (!thrown.isEmpty()) {
        QCOMPARE(boxes.Boxes.first().Text, shown);
        QCOMPARE(boxes.Boxes.first().Kind, BoxKind::Error);
        QCOMPARE(boxes.Boxes.first().Caption, ApplicationTitle());
    }
}

// An error that escapes the start-up is shown and the program ends as failed;
// a run that ends by itself keeps its own code.
void MessageBoxesTest::startUpError_data()
{
    QTest::addColumn<bool>("throws");
    QTest::addColumn<int>("exitCode");

    QTest::newRow("no pseudo-terminal for demo mode") << true << EXIT_FAILURE;
    QTest::newRow("the window closed") << false << 0;
    // A code other than 0 and EXIT_FAILURE shows that the value is passed on and not reduced to
    // success or failure.
    QTest::newRow("the production window's own code") << false << 3;
}

void MessageBoxesTest::startUpError()
{
    QFETCH(bool, throws);
    QFETCH(int, exitCode);

    MessageRecorder boxes;
    const int code = ExitCodeOf([&] {
        if (throws)
            throw std::runtime_error("no pseudo-terminal: /dev/ptmx is missing");
        // Not reached in the throwing row, so the EXIT_FAILURE expected there must come from
        // ExitCodeOf itself.
        return exitCode;
    });

    QCOMPARE(code, exitCode);
    QCOMPARE(boxes.Boxes.size(), throws ? 1 : 0);
    if (throws) {
        QCOMPARE(boxes.Boxes.first().Text, QStringLiteral("no pseudo-terminal: /dev/ptmx is missing."));
        QCOMPARE(boxes.Boxes.first().Kind, BoxKind::Error);
    }
}

QTEST_MAIN(MessageBoxesTest)
#include "tst_message_boxes.moc"
