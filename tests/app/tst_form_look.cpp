// The main window's face on each system: every text whole in its designed
// width, and set narrower than the face's own width only where the layout needs
// it, on Linux's wide sans faces; on Windows the system's dialog face fits as it
// is, and squeezed its letters run together.
#include "MainWindowFixture.h"
#include "TextInk.h"

#include "app/FileNameLabel.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QStyleOptionButton>

using namespace vetlis;
using namespace vetlis::test;

namespace {

struct ShownText {
    QString Text;
    QFont Font;
    int Room = 0;
};

QList<ShownText> TextsOf(const QWidget& form)
{
    QList<ShownText> texts;
    for (const QLabel* label : form.findChildren<QLabel*>()) {
        if (!label->text().isEmpty())
            texts.append({label->text(), label->font(), label->contentsRect().width()});
    }
    for (const QPushButton* button : form.findChildren<QPushButton*>()) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const QRect inside = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        texts.append({button->text(), button->font(), inside.width()});
    }
    return texts;
}

} // namespace

class FormLookTest : public QObject {
    Q_OBJECT
private slots:
    void textsShowWholeInTheFaceOfTheSystem()
    {
        MainWindowFixture f;
        f.form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.form));
        int shownInAll = 0;
        int naturalInAll = 0;
        for (const ShownText& shown : TextsOf(f.form)) {
            QFont natural = shown.Font;
            natural.setStretch(QFont::Unstretched);
            const int width = QFontMetrics(shown.Font).horizontalAdvance(shown.Text);
            QVERIFY2(width <= shown.Room, qPrintable(QStringLiteral("%1: %2 px in %3").arg(shown.Text).arg(width).arg(shown.Room)));
            shownInAll += width;
            naturalInAll += QFontMetrics(natural).horizontalAdvance(shown.Text);
        }
        qInfo("face %s: the texts take %d px, %d px at the face's own width",
              qPrintable(QFontInfo(f.form.font()).family()), shownInAll, naturalInAll);
#ifdef Q_OS_WIN
        QCOMPARE(shownInAll, naturalInAll);
#else
        QVERIFY(shownInAll < naturalInAll);
#endif
    }

    // "i" and "?" stand out in the bold of the system's face, drawn bold, not
    // in a bold face whose letters are the regular ones spaced out.
    void symbolButtonsAreDrawnBold()
    {
        MainWindowFixture f;
        f.form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.form));
        for (const char* name : {"identifyButton", "helpButton"}) {
            const QPushButton* button = f.Button(name);
            QVERIFY(button->font().bold());
            QFont regular = button->font();
            regular.setBold(false);
            qInfo("\"%s\" in %s: %d dark pixels bold, %d regular", qPrintable(button->text()),
                  qPrintable(QFontInfo(button->font()).family()), Ink(button->text(), button->font()),
                  Ink(button->text(), regular));
            QVERIFY2(DrawnBold(button->text(), button->font()), qPrintable(button->text()));
        }
    }

    // The chosen file is named as the system writes it, and when it does not fit,
    // its folders give way before its name.
    void theFileNameIsTheSystemsOwn()
    {
        FileNameLabel line;
        line.resize(120, 20);
        line.ShowPath(QStringLiteral("C:/Прошивки/изделие 7/прошивка.bin"));
#ifdef Q_OS_WIN
        const QString whole = QStringLiteral("C:\\Прошивки\\изделие 7\\прошивка.bin");
        const QString tail = QStringLiteral("\\прошивка.bin");
#else
        const QString whole = QStringLiteral("C:/Прошивки/изделие 7/прошивка.bin");
        const QString tail = QStringLiteral("/прошивка.bin");
#endif
        QCOMPARE(line.text(), whole);
        QCOMPARE(line.toolTip(), whole);
        QVERIFY2(line.ShownText().endsWith(tail) && line.ShownText().size() < whole.size(), qPrintable(line.ShownText()));
    }
};

QTEST_MAIN(FormLookTest)
#include "tst_form_look.moc"
