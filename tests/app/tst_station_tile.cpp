// A programmer's tile in the faces of the system it runs on: whatever it says,
// at every size the grid gives it, each text is whole, clear of the tile's
// rounded edge, and clear of the others and of the bar and button beside them.
#include "app/FittingLabel.h"
#include "app/StationTile.h"
#include "app/StationTileWidget.h"

#include "TextInk.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QTest>

using namespace vetlis;
using vetlis::test::DrawnBold;
using vetlis::test::Ink;

namespace {

using Phase = StationState::Phase;

// Clear of the tile's rounded corners and of its frame.
constexpr int EdgeRoom = 6;

// Only the port, the programmer and the phase are set here; percent, serial number, last result
// and alarm stay at the struct's defaults, so each case adds just the fields that its text depends
// on.
StationTile Station(Phase phase)
{
    StationTile tile;
    tile.Port = QStringLiteral("эмулятор 1");
    tile.Programmer = QStringLiteral("00 1c a5 07");
    tile.State.Now = phase;
    return tile;
}

// Sets a port problem on top of the lost phase. The row "lost, no answer" uses
// Station(Phase::Lost) instead, which leaves PortTrouble at its default.
StationTile Lost(PortProblem problem)
{
    StationTile tile = Station(Phase::Lost);
    tile.State.PortTrouble = problem;
    return tile;
}

// The serial number is the same for every percentage, so the rows for 16 and 100 differ only in
// the progress shown.
StationTile Writing(int percent)
{
    StationTile tile = Station(Phase::Writing);
    tile.State.Percent = percent;
    tile.State.Serial = 1016;
    return tile;
}

// Texts and boxes share this one shape, so the same containment and overlap checks work on both.
struct Placed {
    QString What;
    QRect Where;  // in the tile
};

// Used in failure messages only: a box at 10,80 that is 90 wide and 24 high reads "button" at
// 10,80 90x24.
QString Described(const Placed& placed)
{
    const QRect& r = placed.Where;
    return QStringLiteral("\"%1\" at %2,%3 %4x%5").arg(placed.What).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Where each visible text is drawn, as its label or button draws it, and the
// bar and the button themselves.
QList<Placed> Drawn(const StationTileWidget& tile, QList<Placed>& boxes)
{
    // The texts are returned and the boxes are appended to the caller's list, because the two are
    // held to different rules: a text may touch no other text, while the button has to hold its
    // own.
    QList<Placed> texts;
    for (const QLabel* label : tile.findChildren<QLabel*>()) {
        // A hidden or empty label draws nothing, and counting it would let the check for at least
        // three texts pass on too little.
        if (!label->isVisible() || label->text().isEmpty())
            continue;
        // The label's own rectangle would not show an overflow. This one is measured from the
        // text, wrapped in the label's width and aligned as the label is, and grows past
        // contentsRect() when the words need more room.
        const QRect needed = label->fontMetrics().boundingRect(label->contentsRect(),
                                                               int(label->alignment()) | Qt::TextWordWrap, label->text());
        // pos() is relative to the label's parent, so the result is in tile coordinates for labels
        // that sit directly in the tile.
        texts.append({label->text(), needed.translated(label->pos())});
    }
    const QPushButton& button = tile.ActionButton();
    if (button.isVisible()) {
        // The style needs the button's present size, state and font to say where its contents go;
        // initFrom() copies them from the widget.
        QStyleOptionButton option;
        option.initFrom(&button);
        option.text = button.text();
        const QRect inside = button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
        // This rectangle is laid out from the text's baseline, so only its size is of use until it
        // is centred in the style's contents area.
        QRect text = button.fontMetrics().boundingRect(button.text());
        text.moveCenter(inside.center());
        texts.append({button.text(), text.translated(button.pos())});
        boxes.append({QStringLiteral("button"), button.geometry()});
    }
    if (const auto* bar = tile.findChild<QProgressBar*>(); bar && bar->isVisible())
        boxes.append({QStringLiteral("bar"), bar->geometry()});
    return texts;
}

} // namespace

// Lets the test table carry a StationTile in a column. The macro has to stand outside any
// namespace, hence the full name.
Q_DECLARE_METATYPE(vetlis::StationTile)

class StationTileTest : public QObject {
    Q_OBJECT
private slots:
    void everyTextFitsClearOfTheOthers_data()
    {
        QTest::addColumn<StationTile>("station");
        // The alarm and the count of rejects are set directly, so this row does not depend on how
        // many rejects raise the alarm.
        StationTile alarm = Station(Phase::TakeOut);
        alarm.Alarm = true;
        alarm.State.RejectsInARow = 3;
        alarm.State.LastResult = {ChipResult::Kind::Mismatch, 0x10};
        StationTile other = Station(Phase::OtherProgrammer);
        other.State.Answering = QStringLiteral("00 1c a5 08");
        StationTile silent = Writing(16);
        silent.State.Silent = true;
        StationTile paused = Station(Phase::TakeOut);
        paused.State.Paused = StationPause::Asked;
        paused.State.LastResult = {ChipResult::Kind::Ok, 0};
        StationTile failed = Station(Phase::TakeOut);
        failed.State.Serial = 1016;
        failed.State.LastResult = {ChipResult::Kind::NoChip, 0};
        const std::initializer_list<std::pair<const char*, StationTile>> stations{
            {"lost, port gone", Lost(PortProblem::NoDevice)},
            {"lost, no answer", Station(Phase::Lost)},
            {"lost, port fails", Lost(PortProblem::Other)},
            {"writing 16 %", Writing(16)},
            {"writing 100 %", Writing(100)},
            {"silent", silent},
            {"another programmer", other},
            {"rejects in a row", alarm},
            {"paused with its chip in", paused},
            {"empty socket", failed},
        };
        for (const auto& [name, station] : stations)
            QTest::newRow(name) << station;
    }
    void everyTextFitsClearOfTheOthers()
    {
        QFETCH(StationTile, station);
        // The least a tile gets (rows that fit, rows that scroll), 16 on
        // 1366 x 768 and on 1920 x 1080, 3 on 1366 x 768.
        const std::initializer_list<QSize> sizes{{220, 120}, {220, 140}, {236, 124}, {372, 206}, {474, 278}};
        StationTileWidget tile;
        // The explicit minimum equals the smallest size in the list. If the widget were held at
        // anything larger, the wait for the new size below would fail.
        tile.setMinimumSize(220, 120);
        tile.Show(ViewOf(station));
        tile.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tile));
        for (const QSize& size : sizes) {
            tile.resize(size);
            // A window system may apply a resize later, so the test waits before it measures;
            // otherwise it could check the layout of the size before.
            QTRY_COMPARE(tile.size(), size);
            QList<Placed> boxes;
            const QList<Placed> texts = Drawn(tile, boxes);
            // With no texts found the loops below would check nothing and the test would pass.
            QVERIFY(texts.size() >= 3);
            const QString at = QStringLiteral(" in %1x%2").arg(size.width()).arg(size.height());
            // For a tile of 220 x 120 this leaves 208 x 108, starting at 6,6.
            const QRect room = tile.rect().adjusted(EdgeRoom, EdgeRoom, -EdgeRoom, -EdgeRoom);
            for (qsizetype i = 0; i < texts.size(); ++i) {
                QVERIFY2(room.contains(texts[i].Where),
                         qPrintable(Described(texts[i]) + QStringLiteral(" leaves the tile's room") + at));
                // Starting at i + 1 compares each pair once and never a text with itself.
                for (qsizetype j = i + 1; j < texts.size(); ++j)
                    QVERIFY2(!texts[i].Where.intersects(texts[j].Where),
                             qPrintable(Described(texts[i]) + QStringLiteral(" overlaps ") + Described(texts[j]) + at));
                for (const Placed& box : boxes) {
                    // The button's text lies inside the button and would always count as an
                    // overlap. It is still checked against the bar.
                    if (box.What == QStringLiteral("button") && texts[i].What == tile.ActionButton().text())
                        continue;
                    QVERIFY2(!texts[i].Where.intersects(box.Where),
                             qPrintable(Described(texts[i]) + QStringLiteral(" overlaps the ") + box.What + at));
                }
            }
            for (const Placed& box : boxes)
                QVERIFY2(room.contains(box.Where), qPrintable(Described(box) + QStringLiteral(" leaves the tile's room") + at));
        }
    }

    // The state is set in the bold of the system's own face, as a person
    // reads it from across the bench, not in a face that only says it is bold.
    void theHeadlineIsBold()
    {
        StationTileWidget tile;
        tile.resize(372, 206);
        tile.Show(ViewOf(Writing(16)));
        tile.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tile));
        const auto* headline = tile.findChild<FittingLabel*>();
        QVERIFY(headline);
        const QFont shown = headline->font();
        QVERIFY(shown.bold());
        // The copy differs from the shown font in weight alone, so a difference in ink comes from
        // the bold and not from size or family.
        QFont regular = shown;
        regular.setBold(false);
        const QString text = tile.Headline();
        // QFontInfo names the face really in use after any substitution, which the font's own
        // family() would not. The ink counts are only logged; DrawnBold() decides the result.
        qInfo("face %s at %d px: %d dark pixels bold, %d regular", qPrintable(QFontInfo(shown).family()),
              shown.pixelSize(), Ink(text, shown), Ink(text, regular));
        QVERIFY(DrawnBold(text, shown));
    }
};

QTEST_MAIN(StationTileTest)
#include "tst_station_tile.moc"
