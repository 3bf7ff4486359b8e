// The main window's face on each system: every text whole in its designed
// width, and set narrower than the face's own width only where the layout needs
// it, on Linux's wide sans faces; on Windows the system's dialog face fits as it
// is, and squeezed its letters run together.
#include "MainWindowFixture.h"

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
};

QTEST_MAIN(FormLookTest)
#include "tst_form_look.moc"
