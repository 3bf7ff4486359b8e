// The guard on its own: which operations it lets through, and the buttons and
// Busy at the start and at every way out.
#include "MessageRecorder.h"

#include "app/BusyFlag.h"
#include "app/HandlerBoundary.h"
#include "app/OperationGuard.h"
#include "link/PortError.h"

#include <QPushButton>
#include <QTest>

using namespace vetlis;
using namespace vetlis::test;

// addColumn and QFETCH move column values through Qt's meta-type system, and this declares the
// enum to it.
Q_DECLARE_METATYPE(vetlis::OperationKind)

namespace {

// Real push buttons with one fixed order: identify, write, compare, read. Pointers, Enabled,
// SetEnabled and the lists in the table all rely on it, so {true, false, false, true} means that
// only identify and read can be clicked.
struct Buttons {
    QPushButton identify{QStringLiteral("i")};
    QPushButton write{QStringLiteral("Записать")};
    QPushButton compare{QStringLiteral("Сравнить")};
    QPushButton read{QStringLiteral("Прочитать")};

    // The result points into this object, so a Buttons has to outlive the guard that is given its
    // pointers.
    OperationButtons Pointers() { return {&identify, &write, &compare, &read}; }
    QList<bool> Enabled() const
    {
        return {identify.isEnabled(), write.isEnabled(), compare.isEnabled(), read.isEnabled()};
    }
    void SetEnabled(const QList<bool>& enabled)
    {
        identify.setEnabled(enabled.at(0));
        write.setEnabled(enabled.at(1));
        compare.setEnabled(enabled.at(2));
        read.setEnabled(enabled.at(3));
    }
};

} // namespace

class OperationGuardTest : public QObject {
    Q_OBJECT
private slots:
    void guardTable_data();
    void guardTable();
    void errorLeavesThroughTheGuardEnd();
};

// The first four columns and "before" set the scene. "fileIsNewAtEnd" is what the body stores in
// the file state while the guard is still alive, standing in for what an operation does to it.
void OperationGuardTest::guardTable_data()
{
    QTest::addColumn<OperationKind>("kind");
    QTest::addColumn<bool>("fileReady");
    QTest::addColumn<bool>("fileIsNew");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<QList<bool>>("before");
    QTest::addColumn<bool>("fileIsNewAtEnd");
    QTest::addColumn<bool>("entered");
    QTest::addColumn<QList<bool>>("after");

    using L = QList<bool>;
    const L all{true, true, true, true};
    const L none{false, false, false, false};
    const L mixed{true, false, true, false};
    const auto W = OperationKind::Write;
    const auto C = OperationKind::Compare;
    const auto R = OperationKind::Read;
    const auto I = OperationKind::Identify;

    // Rows that are turned away start with all buttons enabled and must keep them. Write, compare
    // and read rows that enter start with none, so the buttons expected afterwards can't come from
    // putting back the old state.
    QTest::newRow("write, no file") << W << false << false << false << all << false << false << all;
    QTest::newRow("write, new target") << W << true << true << false << all << true << false << all;
    QTest::newRow("write, busy") << W << true << false << true << all << false << false << all;
    QTest::newRow("write, loaded") << W << true << false << false << none << false << true << all;
    QTest::newRow("compare, no file") << C << false << false << false << all << false << false << all;
    QTest::newRow("compare, new target") << C << true << true << false << all << true << false << all;
    QTest::newRow("compare, busy") << C << true << false << true << all << false << false << all;
    QTest::newRow("compare, loaded") << C << true << false << false << none << false << true << all;
    QTest::newRow("read, busy") << R << true << true << true << all << true << false << all;
    // The target is still new at the end, as after a failed read, so there is nothing to write or
    // compare and only identify and read come back. The next row differs only in clearing the
    // flag, and gets all four.
    QTest::newRow("read, new target fails") << R << true << true << false << none << true << true
                                            << L{true, false, false, true};
    QTest::newRow("read, new target filled") << R << true << true << false << none << false << true
                                             << all;
    QTest::newRow("read, loaded") << R << true << false << false << none << false << true << all;
    QTest::newRow("read, no file") << R << false << false << false << none << false << true << all;
    // Identify leaves the buttons alone. The uneven pattern would show any change, whether to all
    // on or to all off.
    QTest::newRow("identify") << I << false << false << false << mixed << false << true << mixed;
    QTest::newRow("identify, busy") << I << true << false << true << mixed << false << false << mixed;
}

void OperationGuardTest::guardTable()
{
    QFETCH(OperationKind, kind);
    QFETCH(bool, fileReady);
    QFETCH(bool, fileIsNew);
    QFETCH(bool, busy);
    QFETCH(QList<bool>, before);
    QFETCH(bool, fileIsNewAtEnd);
    QFETCH(bool, entered);
    QFETCH(QList<bool>, after);

    Buttons buttons;
    buttons.SetEnabled(before);
    BusyFlag flag{busy};
    FileState file;
    file.FileReady = fileReady;
    file.FileIsNew = fileIsNew;
    {
        // The inner block ends the guard's life before the last two checks, which look at what its
        // destructor did.
        const OperationGuard guard(kind, flag, file, buttons.Pointers());
        QCOMPARE(guard.Entered(), entered);
        if (entered) {
            QVERIFY(flag.Busy);
            const QList<bool> during = kind == OperationKind::Identify
                ? before : QList<bool>{false, false, false, false};
            QCOMPARE(buttons.Enabled(), during);
        } else {
            QCOMPARE(flag.Busy, busy);
            QCOMPARE(buttons.Enabled(), before);
        }
        // Changed while the guard lives: "read, new target filled" gets all four buttons only if
        // the guard looks at the file state at its end and not at its start.
        file.FileIsNew = fileIsNewAtEnd;
    }
    // An entered guard clears Busy. One that was turned away must leave a Busy that belongs to
    // another operation.
    QCOMPARE(flag.Busy, entered ? false : busy);
    QCOMPARE(buttons.Enabled(), after);
}

void OperationGuardTest::errorLeavesThroughTheGuardEnd()
{
    MessageRecorder boxes;
    Buttons buttons;
    BusyFlag flag;
    FileState file;
    file.FileReady = true;
    // Starts as true so that the check below fails if no box is ever shown.
    bool busyWhenShown = true;
    QList<bool> buttonsWhenShown;
    // Takes a snapshot at the moment the box appears. Unwinding destroys the guard before the
    // boundary handles the error, so the person should already see a window that is free again.
    boxes.WhileShown = [&](const MessageBoxRequest&) {
        busyWhenShown = flag.Busy;
        buttonsWhenShown = buttons.Enabled();
    };

    AtHandlerBoundary([&] {
        const OperationGuard guard(OperationKind::Write, flag, file, buttons.Pointers());
        QVERIFY(guard.Entered());
        throw PortError("Cannot open /dev/ttyS7: No such file or directory");
    });

    QCOMPARE(boxes.Boxes.size(), 1);
    QCOMPARE(boxes.Boxes.at(0).Kind, BoxKind::Error);
    // The thrown text has no full stop; the box is expected to end with one.
    QCOMPARE(boxes.Boxes.at(0).Text,
             QStringLiteral("Cannot open /dev/ttyS7: No such file or directory."));
    QVERIFY(!flag.Busy);
    QVERIFY(!busyWhenShown);
    QCOMPARE(buttonsWhenShown, (QList<bool>{true, true, true, true}));
    QCOMPARE(buttons.Enabled(), (QList<bool>{true, true, true, true}));
}

// The buttons are widgets and need the QApplication that QTEST_MAIN creates before the tests run.
QTEST_MAIN(OperationGuardTest)
#include "tst_operation_guard.moc"
