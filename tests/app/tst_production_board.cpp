// What the production window shows, without its widgets: the board that the line
// reports to from its stations' threads.
#include "app/ProductionBoard.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

using namespace vetlis;

namespace {

// Builds a state from just these fields and leaves the others at their defaults, so the rows that
// need a silent programmer, an answering one or a pause set it afterwards. An empty serial stands
// for a chip written without a number.
StationState In(StationState::Phase phase, int percent = 0, std::optional<std::uint64_t> serial = {},
                ChipResult result = {}, QString reason = {})
{
    StationState state;
    state.Now = phase;
    state.Percent = percent;
    state.Serial = serial;
    state.LastResult = result;
    state.Reason = std::move(reason);
    return state;
}

// The English reason is the records'; the tile goes by the problem.
StationState Lost(PortProblem problem)
{
    // The same reason goes into each state made here, so rows built from it differ in PortTrouble
    // alone, and a tile that printed the reason would fail them all.
    StationState state = In(StationState::Phase::Lost, 0, {}, {}, QStringLiteral("the port is not there"));
    state.PortTrouble = problem;
    return state;
}

// The address counts for a mismatch; for the other kinds used here it stays 0 and shows up in no
// expected text.
ChipResult Result(ChipResult::Kind kind, std::uint32_t address = 0)
{
    return {kind, address};
}

// Takes the state by value, so one base state can serve several rows. A pause asked for by hand
// keeps the default of 0 rejects in a row, and its text then mentions none.
StationState Paused(StationState state, StationPause pause, int rejectsInARow = 0)
{
    state.Paused = pause;
    state.RejectsInARow = rejectsInARow;
    return state;
}

} // namespace

// QTest carries column values in QVariant, which has to know these types. The macro specialises a
// Qt template, so it must stand outside every namespace and come before the first addColumn or
// QFETCH of the type.
Q_DECLARE_METATYPE(vetlis::StationState)
Q_DECLARE_METATYPE(vetlis::TileLook)
Q_DECLARE_METATYPE(vetlis::TileAction)

class ProductionBoardTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this first and then calls the slot of the same name without _data once for each
    // row. Values are streamed in the order the columns were added and must match their types. A
    // progress of -1 goes with the phases that have no percentage to show.
    void tileSaysWhatToDo_data()
    {
        using P = StationState::Phase;
        using K = ChipResult::Kind;
        QTest::addColumn<StationState>("state");
        QTest::addColumn<QString>("headline");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<int>("progress");
        QTest::addColumn<TileLook>("look");
        QTest::newRow("identifying") << In(P::Identifying) << "Опрос программатора…" << "" << -1 << TileLook::Quiet;
        QTest::newRow("waiting") << In(P::WaitingForChip) << "Вставьте микросхему" << "Панель пуста" << -1
                                 << TileLook::Quiet;
        // While a chip is worked on, the percentage is in the headline and the number below it.
        // The space before the percent sign is a no-break one, so an ordinary space in the view's
        // text would fail the comparison.
        QTest::newRow("writing") << In(P::Writing, 45, 1003) << "Запись 45\u00a0%" << "№ 1003" << 45 << TileLook::Working;
        QTest::newRow("verifying, no numbers")
            << In(P::Verifying, 100) << "Проверка 100\u00a0%" << "" << 100 << TileLook::Working;
        // A good chip carries its number in the headline, which leaves the detail for what to do
        // next. Without a number the headline is the bare OK of the next row.
        QTest::newRow("passed") << In(P::TakeOut, 0, 1003, Result(K::Ok)) << "OK № 1003" << "выньте микросхему"
                                << -1 << TileLook::Passed;
        QTest::newRow("passed, no numbers")
            << In(P::TakeOut, 0, {}, Result(K::Ok)) << "OK" << "выньте микросхему" << -1 << TileLook::Passed;
        // A reject has its number on the second line of the detail, after the reason. The address
        // is padded to four hex digits: 0x10 is shown as 0x0010.
        QTest::newRow("mismatch") << In(P::TakeOut, 0, 1004, Result(K::Mismatch, 0x10))
                                  << "ОШИБКА" << "несовпадение по адресу 0x0010\n№ 1004 — выньте микросхему" << -1
                                  << TileLook::Failed;
        // 0xfffe is 65534, the last but one of 65536 bytes, and still fits four digits. With no
        // number the second line begins at the instruction, without the sign and the dash.
        QTest::newRow("mismatch high in a 64 KiB chip")
            << In(P::TakeOut, 0, {}, Result(K::Mismatch, 0xfffe)) << "ОШИБКА"
            << "несовпадение по адресу 0xfffe\nвыньте микросхему" << -1 << TileLook::Failed;
        QTest::newRow("write error") << In(P::TakeOut, 0, 7, Result(K::WriteError)) << "ОШИБКА"
                                     << "ошибка записи\n№ 7 — выньте микросхему" << -1 << TileLook::Failed;
        // A chip cut short is neither passed nor failed and has a look of its own. Its number is
        // in the headline because it is used up, though the chip is unfinished.
        QTest::newRow("stopped at once") << In(P::TakeOut, 0, 8, Result(K::Stopped)) << "ПРЕРВАНО № 8"
                                         << "Микросхема не дописана, номер израсходован — выньте микросхему" << -1
                                         << TileLook::Interrupted;
        QTest::newRow("line stopped, the chip cut short still in")
            << In(P::Done, 0, 8, Result(K::Stopped)) << "ПРЕРВАНО № 8"
            << "Микросхема не дописана, номер израсходован — выньте её.\nЛиния остановлена. Годных: 0, брак: 0"
            << -1 << TileLook::Interrupted;
        // Only the serial differs from the row above: with number 8 the tile still asks for the
        // chip to be taken out, without one it falls back to the plain end of a run. The counts
        // are 0 because the test leaves the tile's own counters untouched.
        QTest::newRow("line stopped, the socket empty")
            << In(P::Done, 0, {}, Result(K::Stopped)) << "Остановлен" << "Годных: 0, брак: 0" << -1 << TileLook::Quiet;
        // Silence is a flag on top of the phase, not a phase of its own. The tile therefore keeps
        // the 60 per cent reached, in both the text and the progress, while its look turns to
        // Lost.
        StationState silent = In(P::Writing, 60, 1005);
        silent.Silent = true;
        QTest::newRow("silent while writing")
            << silent << "Нет ответа"
            << "Запись остановилась на 60\u00a0%: программатор не отвечает. Проверьте кабель и питание." << 60
            << TileLook::Lost;
        // The common ending of the lost rows. It starts with the line break, so each row puts its
        // own sentence directly before it.
        const QString lookingAgain = QStringLiteral("\nПроверьте интерфейсный кабель и питание. Ищу его снова…");
        // PortTrouble keeps its default here, and the tile then blames the programmer and not the
        // port.
        QTest::newRow("lost: silent") << In(P::Lost, 0, {}, {}, QStringLiteral("the programmer does not answer"))
                                      << "Нет связи с программатором" << "Программатор не отвечает." + lookingAgain
                                      << -1 << TileLook::Lost;
        QTest::newRow("lost: port gone") << Lost(PortProblem::NoDevice) << "Нет связи с программатором"
                                         << "Порта нет в системе." + lookingAgain << -1 << TileLook::Lost;
        QTest::newRow("lost: port busy") << Lost(PortProblem::Busy) << "Нет связи с программатором"
                                         << "Порт занят другой программой." + lookingAgain << -1 << TileLook::Lost;
        QTest::newRow("lost: port refused") << Lost(PortProblem::NoPermission) << "Нет связи с программатором"
                                            << "Нет прав на этот порт." + lookingAgain << -1 << TileLook::Lost;
        QTest::newRow("lost: port fails") << Lost(PortProblem::Other) << "Нет связи с программатором"
                                          << "Порт не открывается." + lookingAgain << -1 << TileLook::Lost;
        // Answering is the programmer now at the port, while the one expected, ending in 07, is
        // set on the tile in the test body. The text names both, so the two places have to be
        // changed together.
        StationState other = In(P::OtherProgrammer);
        other.Answering = QStringLiteral("00 1c a5 08");
        QTest::newRow("another programmer at the port")
            << other << "Другой программатор"
            << "На порту отвечает программатор 00 1c a5 08, а не 00 1c a5 07. Запись не начнётся, пока не вернётся "
               "00 1c a5 07 или вы не примете этот."
            << -1 << TileLook::Lost;
    }
    void tileSaysWhatToDo()
    {
        QFETCH(StationState, state);
        QFETCH(QString, headline);
        QFETCH(QString, detail);
        QFETCH(int, progress);
        QFETCH(TileLook, look);
        // The tile is filled in by hand and ViewOf works from it alone, so no board, thread or
        // event loop takes part. The programmer set here is the one that the other-programmer row
        // quotes.
        StationTile tile;
        tile.Port = QStringLiteral("COM5");
        tile.Programmer = QStringLiteral("00 1c a5 07");
        tile.State = state;
        const TileView view = ViewOf(tile);
        QCOMPARE(view.Headline, headline);
        QCOMPARE(view.Detail, detail);
        QCOMPARE(view.Progress, progress);
        QCOMPARE(view.Look, look);
    }

    // A station that paused itself is an alarm until someone says they saw
    // it; paused, it says why no chip starts and how it comes back.
    void pausedTileSaysWhatToDo_data()
    {
        using P = StationState::Phase;
        using K = ChipResult::Kind;
        const auto Itself = StationPause::AfterFailures;
        QTest::addColumn<StationState>("state");
        QTest::addColumn<bool>("alarm");
        QTest::addColumn<QString>("headline");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<TileLook>("look");
        QTest::addColumn<TileAction>("action");
        // Shared by the first two alarm rows, which differ in the count of rejects only. Its
        // number 7 appears in neither text: an alarm names the last reason, not the chip.
        const StationState rejected = In(P::TakeOut, 0, 7, Result(K::WriteError));
        const QString check = QStringLiteral("\nПроверьте программатор и микросхемы и нажмите «Понятно».");
        QTest::newRow("alarm") << Paused(rejected, Itself, 3) << true << "3 БРАКА ПОДРЯД"
                               << "Станция на паузе. Последний: ошибка записи." + check << TileLook::Failed
                               << TileAction::Acknowledge;
        // Russian picks the noun form by the last digit, except for 11 to 14. So 3 takes БРАКА and
        // 21 the singular БРАК, but 11 takes БРАКОВ although it too ends in 1.
        QTest::newRow("alarm, eleven") << Paused(rejected, Itself, 11) << true << "11 БРАКОВ ПОДРЯД"
                                       << "Станция на паузе. Последний: ошибка записи." + check << TileLook::Failed
                                       << TileAction::Acknowledge;
        // The phase is already WaitingForChip, so the rejected chip is out, yet the alarm still
        // covers the usual invitation to insert one and takes its reason from LastResult.
        QTest::newRow("alarm, twenty-one") << Paused(In(P::WaitingForChip, 0, {}, Result(K::Mismatch, 0x20)), Itself, 21)
                                           << true << "21 БРАК ПОДРЯД"
                                           << "Станция на паузе. Последний: несовпадение по адресу 0x0020." + check
                                           << TileLook::Failed << TileAction::Acknowledge;
        // An alarm outranks even the end of the run: the same phase without an alarm, in the last
        // row, reads as stopped and offers no action.
        QTest::newRow("alarm outlasts the run") << Paused(In(P::Done, 0, {}, Result(K::NoChip)), Itself, 3) << true
                                                << "3 БРАКА ПОДРЯД"
                                                << "Станция на паузе. Последний: панель пуста, либо тип микросхемы не "
                                                   "соответствует выбранному." + check
                                                << TileLook::Failed << TileAction::Acknowledge;
        // Acknowledging ends the alarm, not the pause. The station still starts no chip, the look
        // becomes quiet, and the button now offers to resume.
        QTest::newRow("alarm seen") << Paused(In(P::WaitingForChip), Itself, 5) << false << "Пауза"
                                    << "5 браков подряд — новая микросхема здесь не начинается." << TileLook::Quiet
                                    << TileAction::Resume;
        // With no rejects counted, the text gives no reason for the pause. The chip still in the
        // socket adds a second line, and its good result gives way to the pause in the headline.
        QTest::newRow("paused by hand, a good chip still in")
            << Paused(In(P::TakeOut, 0, 9, Result(K::Ok)), StationPause::Asked) << false << "Пауза"
            << "Новая микросхема здесь не начинается.\nВыньте микросхему." << TileLook::Quiet << TileAction::Resume;
        // A pause does not break off the chip being written, so the headline and the look stay
        // those of the writing and a line says when the pause begins. The action is already
        // Resume, so the request can be withdrawn.
        QTest::newRow("paused by hand while a chip is written")
            << Paused(In(P::Writing, 45, 1003), StationPause::Asked) << false << "Запись 45\u00a0%"
            << "№ 1003\nпауза после этой микросхемы" << TileLook::Working << TileAction::Resume;
        QTest::newRow("running") << In(P::WaitingForChip) << false << "Вставьте микросхему" << "Панель пуста"
                                 << TileLook::Quiet << TileAction::Pause;
        // The line held while the window asks whether to close: not this
        // station's pause, which stays at hand under another word.
        QTest::newRow("the line held") << In(P::Paused) << false << "Линия ждёт"
                                       << "Новая микросхема не начинается, пока линия придержана" << TileLook::Quiet
                                       << TileAction::Pause;
        // Once the run is over, a pause asked for by hand has nothing left to hold back: the tile
        // shows the run's end and there is no action.
        QTest::newRow("paused, the run over") << Paused(In(P::Done), StationPause::Asked) << false << "Остановлен"
                                              << "Годных: 0, брак: 0" << TileLook::Quiet << TileAction::None;
    }
    void pausedTileSaysWhatToDo()
    {
        QFETCH(StationState, state);
        QFETCH(bool, alarm);
        QFETCH(QString, headline);
        QFETCH(QString, detail);
        QFETCH(TileLook, look);
        QFETCH(TileAction, action);
        // Alarm belongs to the tile and not to the reported state, so it is set separately. This
        // is what lets the same paused state appear both as an alarm and as one already seen.
        StationTile tile;
        tile.State = state;
        tile.Alarm = alarm;
        const TileView view = ViewOf(tile);
        QCOMPARE(view.Headline, headline);
        QCOMPARE(view.Detail, detail);
        QCOMPARE(view.Look, look);
        QCOMPARE(view.Action, action);
    }

    // libpq's reasons in a Russian sentence: what they come to, then libpq's
    // own words without their tabs, line breaks and closing stop.
    void databaseTroubleInRussian_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("notice");
        // A line break and the tab after it become one space, and the last line break is dropped.
        // The question mark stays, since of the closing punctuation only a full stop is removed.
        QTest::newRow("refused") << "connection to server at \"127.0.0.1\", port 1 failed: Connection refused\n\tIs the "
                                    "server running on that host and accepting TCP/IP connections?\n"
                                 << "Жду базу данных: сервер не принимает соединений: он не запущен или не слушает этот "
                                    "адрес и порт (подробно: connection to server at \"127.0.0.1\", port 1 failed: "
                                    "Connection refused Is the server running on that host and accepting TCP/IP "
                                    "connections?). Новые микросхемы не начинаются, пока её нет.";
        // This text begins like the one above, up to the port and the word failed, so the Russian
        // sentence has to be chosen by what follows. The two spaces after FATAL: shrink to one.
        QTest::newRow("wrong password") << "connection to server at \"127.0.0.1\", port 5432 failed: FATAL:  password "
                                           "authentication failed for user \"line\"\n"
                                        << "Жду базу данных: сервер не принял имя пользователя или пароль (подробно: "
                                           "connection to server at \"127.0.0.1\", port 5432 failed: FATAL: password "
                                           "authentication failed for user \"line\"). Новые микросхемы не начинаются, "
                                           "пока её нет.";
        QTest::newRow("gone") << "server closed the connection unexpectedly\n\tThis probably means the server terminated "
                                 "abnormally\n\tbefore or while processing the request.\n"
                              << "Жду базу данных: связь с сервером прервалась (подробно: server closed the connection "
                                 "unexpectedly This probably means the server terminated abnormally before or while "
                                 "processing the request). Новые микросхемы не начинаются, пока её нет.";
        // A reason that matches none of the known ones gets a general sentence, with the original
        // words still in the brackets.
        QTest::newRow("unknown") << "something else." << "Жду базу данных: сервер отказал (подробно: something else). "
                                                         "Новые микросхемы не начинаются, пока её нет.";
    }
    void databaseTroubleInRussian()
    {
        QFETCH(QString, reason);
        QFETCH(QString, notice);
        ProductionNotice away;
        away.What = ProductionNotice::Kind::RecordsAway;
        away.Detail = reason;
        QCOMPARE(NoticeText(away), notice);
    }

    // The alarm is raised once, when the station pauses itself, and stays
    // through its later reports until acknowledged.
    void anAlarmStaysUntilAcknowledged()
    {
        ProductionBoard board;
        board.RunStarting({});
        QSignalSpy raised(&board, &ProductionBoard::AlarmRaised);
        StationState state = Paused(In(StationState::Phase::TakeOut, 0, 7, Result(ChipResult::Kind::WriteError)),
                                    StationPause::AfterFailures, 3);
        // No StationAdded comes first: a state report is enough to give the station its entry on
        // the board.
        board.StationChanged(0, state);
        // The second report still carries the pause and its 3 rejects, and changes the phase only.
        // Waiting for that phase below shows that both reports were taken before the signals are
        // counted; the test for empty guards the index until then.
        state.Now = StationState::Phase::WaitingForChip;
        board.StationChanged(0, state);
        QTRY_VERIFY(!board.Stations().empty() && board.Stations()[0].State.Now == StationState::Phase::WaitingForChip);
        QCOMPARE(raised.count(), 1);
        QVERIFY(board.Stations()[0].Alarm);
        board.Acknowledge(0);
        QVERIFY(!board.Stations()[0].Alarm);
        board.StationChanged(0, state);
        QTest::qWait(50);
        QVERIFY(!board.Stations()[0].Alarm);
        QCOMPARE(raised.count(), 1);
    }

    void chipsPerHour_data()
    {
        QTest::addColumn<int>("passed");
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<int>("perHour");   // -1: not shown
        // Neither without a passed chip nor without elapsed time is there a rate; the latter would
        // mean dividing by zero.
        QTest::newRow("nothing passed yet") << 0 << qint64(600000) << -1;
        QTest::newRow("no time yet") << 1 << qint64(0) << -1;
        // 10 chips in 600000 ms make 10 * 3600000 / 600000 = 60 an hour. In the next row 3600000 /
        // 7000 is 514.28, shown as 514.
        QTest::newRow("one a minute") << 10 << qint64(600000) << 60;
        QTest::newRow("rounded") << 1 << qint64(7000) << 514;
    }
    void chipsPerHour()
    {
        QFETCH(int, passed);
        QFETCH(qint64, elapsedMs);
        QFETCH(int, perHour);
        // The column is a plain int, so an absent rate is turned into -1, which no real rate can
        // equal.
        const auto rate = ChipsPerHour(passed, elapsedMs);
        QCOMPARE(rate.value_or(-1), perHour);
    }

    // The stations report from their own threads and never wait: the board takes
    // each report over to its own thread, in the order it came.
    // The figure is the line's pace while it runs: it does not fall while the
    // line stands, nor jump when it starts again.
    void rateHoldsStillWhileTheLineStands()
    {
        // The times are passed in as milliseconds, so the test covers an hour without waiting for
        // it. Before the first run there is no figure at all.
        ChipRate rate(std::chrono::minutes(10));
        QCOMPARE(rate.PerHour(0), std::optional<int>());
        rate.SetRunning(true, 0);
        // Ten chips, 6 s apart, in 60 s of running: 10 * 3600000 / 60000 = 600 an hour.
        for (qint64 at = 6000; at <= 60000; at += 6000)
            rate.Passed(at);
        rate.SetRunning(false, 60000);
        QCOMPARE(rate.PerHour(60000), std::optional<int>(600));
        QCOMPARE(rate.PerHour(60000 + 3600000), std::optional<int>(600));
        // The restart comes exactly one hour after the stop. Were that hour counted, the figure
        // would collapse; left out, the next chip is the eleventh in 66 s, which again gives 600.
        rate.SetRunning(true, 3660000);
        QCOMPARE(rate.PerHour(3660000), std::optional<int>(600));
        rate.Passed(3666000);
        QCOMPARE(rate.PerHour(3666000), std::optional<int>(600));
    }

    // A fast first minute is forgotten once it is more than the window ago:
    // the figure says how the line goes now.
    void rateForgetsChipsOutsideItsWindow()
    {
        ChipRate rate(std::chrono::minutes(10));
        rate.SetRunning(true, 0);
        // 100 chips, one each 600 ms, in the first minute: 6000 an hour. The window is not yet
        // full, so the rate is taken over the minute that has run, not over ten.
        for (qint64 at = 600; at <= 60000; at += 600)
            rate.Passed(at);
        QCOMPARE(rate.PerHour(60000), std::optional<int>(6000));
        // At minute 21 the ten-minute window reaches back to minute 11, and the chips on both its
        // edges count: 11 chips in 10 minutes are 66 an hour.
        for (qint64 minute = 2; minute <= 21; ++minute)
            rate.Passed(minute * 60000);
        // Minutes 11 to 21 of running: one chip each.
        QCOMPARE(rate.PerHour(21 * 60000), std::optional<int>(66));
        // The window now begins at minute 30 and the last chip was at 21. With nothing inside it
        // there is no figure, not a 0.
        QCOMPARE(rate.PerHour(40 * 60000), std::optional<int>());
    }

    // Rejects are listed with their programmer, number and reason; good chips
    // and chips cut short by a stop are not rejects.
    void rejectsAreListed()
    {
        ProductionBoard board;
        // Maps the system's port name to the one people know. Stations report under the first,
        // while the board's list of rejects uses the second.
        board.RunStarting({{QStringLiteral("/dev/ttyS4"), QStringLiteral("COM5")}});
        board.StationAdded(0, QStringLiteral("/dev/ttyS4"));
        board.ChipFinished(0, 7, Result(ChipResult::Kind::Ok));
        board.ChipFinished(0, 8, Result(ChipResult::Kind::Stopped));
        board.ChipFinished(0, 9, Result(ChipResult::Kind::Mismatch, 0x10));
        board.ChipFinished(0, {}, Result(ChipResult::Kind::WriteError));
        // Reports are queued even when they come from the board's own thread, and are applied as
        // the event loop runs. The macro runs it until both rejects are in, and the plain
        // comparisons after it rely on that.
        QTRY_COMPARE(board.Rejects().size(), std::size_t(2));
        QCOMPARE(board.Rejects()[0].Station, QStringLiteral("COM5"));
        QCOMPARE(board.Rejects()[0].Serial, std::optional<std::uint64_t>(9));
        QCOMPARE(board.Rejects()[0].Reason, QStringLiteral("несовпадение по адресу 0x0010"));
        QCOMPARE(board.Rejects()[1].Serial, std::optional<std::uint64_t>());
        QCOMPARE(board.Rejects()[1].Reason, QStringLiteral("ошибка записи"));
        // The numbers 8 and 9 came later, but one chip was cut short and the other failed, so the
        // last good one is still 7.
        QCOMPARE(board.LastWritten(), std::optional<std::uint64_t>(7));
    }

    // However fast a station reports, the board takes over every chip's result
    // and each change of phase, in the order they came, with the newest state
    // within a phase, and tells the window of them a few times a chip, not once
    // a report.
    void reportsFromStationThreadsAreFoldedIntoTheNewest()
    {
        ProductionBoard board;
        board.RunStarting({{QStringLiteral("/dev/ttyS4"), QStringLiteral("COM5")}});
        QSignalSpy updates(&board, &ProductionBoard::StationUpdated);
        QSignalSpy totals(&board, &ProductionBoard::TotalsUpdated);
        constexpr int Chips = 50;
        std::thread station([&board] {
            board.StationAdded(0, QStringLiteral("/dev/ttyS4"));
            board.ProgrammerIdentified(0, QStringLiteral("00 1c a5 07"));
            for (int chip = 0; chip < Chips; ++chip) {
                const std::uint64_t serial = 1000 + static_cast<std::uint64_t>(chip);
                // 101 reports of writing for each chip, 0 to 100 inclusive. With the two that
                // follow and the two before the loop, 50 chips make 5152 station reports, against
                // at most 202 updates allowed below.
                for (int percent = 0; percent <= 100; ++percent)
                    board.StationChanged(0, In(StationState::Phase::Writing, percent, serial));
                board.StationChanged(0, In(StationState::Phase::TakeOut, 0, serial, Result(ChipResult::Kind::Ok)));
                board.ChipFinished(0, serial, Result(ChipResult::Kind::Ok));
                // Sent last for each chip, so once the 50th total is on the board, the reports
                // before it have been applied too. The serial in it is the next free one: 1050
                // after chip 1049.
                board.TotalsChanged({chip + 1, 0, 0, serial + 1});
            }
        });
        // The test thread does not run its event loop until the station has finished, so the whole
        // burst is waiting when the board begins to take it.
        station.join();
        QVERIFY(board.Stations().empty());   // nothing is applied on the station's thread
        QTRY_COMPARE(board.Totals().Passed, Chips);
        QCOMPARE(board.Stations().size(), std::size_t(1));
        const TileView view = board.View(0);
        QCOMPARE(view.Title, QStringLiteral("COM5 · программатор 00\u00a01c\u00a0a5\u00a007"));
        QCOMPARE(view.Headline, QStringLiteral("OK № 1049"));
        QCOMPARE(board.Stations()[0].Passed, Chips);
        QCOMPARE(board.Totals().NextSerial, std::optional<std::uint64_t>(1050));
        QCOMPARE(board.LastWritten(), std::optional<std::uint64_t>(1049));
        QCOMPARE(board.Stations()[0].State.Now, StationState::Phase::TakeOut);
        // Reported: 2 + 103 a chip; shown: the station added and identified, and
        // a chip's result, its write and its outcome, give or take the takes a
        // busy machine splits them into.
        QVERIFY2(updates.size() <= 2 + 4 * Chips, qPrintable(QString::number(updates.size())));
        // Integer division makes the limit 12 signals for the 50 totals reported.
        QVERIFY2(totals.size() <= Chips / 4, qPrintable(QString::number(totals.size())));
    }

    // A station that goes on reporting is shown at a person's pace, not at the
    // line's, and its newest state is never more than one interval behind.
    void aReportingStationIsShownAtAReadablePace()
    {
        ProductionBoard board;
        board.RunStarting({});
        QSignalSpy updates(&board, &ProductionBoard::StationUpdated);
        // Both are shared between the station's thread and the test's, hence atomic: one tells the
        // station to end, the other brings back what it last sent.
        std::atomic<bool> reporting = true;
        std::atomic<int> percentSent = 0;
        std::thread station([&] {
            for (int i = 0; reporting; ++i) {
                // The remainder keeps the percentage within 0 to 100 however long the loop runs.
                // It is stored after the report, so once the thread is joined it is the value of
                // the last report.
                board.StationChanged(0, In(StationState::Phase::Writing, i % 101, 7));
                percentSent = i % 101;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        QElapsedTimer clock;
        clock.start();
        // This wait runs the event loop, which the board needs to take reports; a plain sleep
        // would hold them all back.
        QTest::qWait(1000);
        reporting = false;
        // Joined before anything is compared, so no newer report can arrive. The time is read
        // after that, because a busy machine may stretch the wait and the limit on updates must
        // grow with it.
        station.join();
        const qint64 elapsed = clock.elapsed();
        QTRY_COMPARE(board.Stations().at(0).State.Percent, percentSent.load());
        // Ten a second at most, and a few at least even on a busy machine.
        QVERIFY2(updates.size() <= elapsed / ProductionBoard::TakeIntervalMs + 2, qPrintable(QString::number(updates.size())));
        QVERIFY(updates.size() >= 3);
    }

    void staleReportsOfAnEarlierRunAreDropped()
    {
        ProductionBoard board;
        board.RunStarting({});
        board.StationAdded(0, QStringLiteral("/dev/pts/3"));
        // Neither this total nor the first port may reach the board: the event loop has not run
        // yet when the next run starts.
        board.TotalsChanged({5, 2, 0, 40});
        board.RunStarting({});   // the old run's reports are still queued
        board.StationAdded(0, QStringLiteral("/dev/pts/9"));
        QTRY_COMPARE(board.Stations().size(), std::size_t(1));
        // Gives anything still queued a last chance to arrive, so that a late total of 5 from the
        // old run would be seen below. With no names given to RunStarting, the port is shown by
        // its system name.
        QCoreApplication::processEvents();
        QCOMPARE(board.Stations()[0].Port, QStringLiteral("/dev/pts/9"));
        QCOMPARE(board.Totals().Passed, 0);
    }

    void noticesInThePersonsWords_data()
    {
        // The kind travels as an int because its enum is not declared to the meta-type system
        // above; the test casts it back.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QList<qulonglong>>("numbers");
        QTest::addColumn<QString>("text");
        using K = ProductionNotice::Kind;
        QTest::newRow("records failed") << int(K::RecordsFailed) << "No space left on device" << QList<qulonglong>{}
                                        << "Не могу сохранить учёт микросхем: No space left on device. "
                                           "Новые микросхемы не начинаются.";
        // The numbers are listed in the order given, with a comma and a space between them.
        QTest::newRow("unresolved") << int(K::UnresolvedReservations) << "" << QList<qulonglong>{1001, 1002}
                                    << "Прошлый запуск оборвался: у номеров 1001, 1002 итог неизвестен.";
    }
    void noticesInThePersonsWords()
    {
        QFETCH(int, kind);
        QFETCH(QString, detail);
        QFETCH(QList<qulonglong>, numbers);
        QFETCH(QString, text);
        ProductionNotice notice;
        notice.What = static_cast<ProductionNotice::Kind>(kind);
        notice.Detail = detail;
        notice.Numbers.assign(numbers.begin(), numbers.end());
        ProductionBoard board;
        // No run has been started: a notice is shown without one. It is queued like the reports,
        // and the list must then hold this one text and nothing else.
        board.Notice(notice);
        QTRY_COMPARE(board.Notices(), QStringList{text});
    }
};

// Creates the application whose event loop delivers the queued reports. The moc file is included
// after the class because Q_OBJECT is used in a source file, and moc's code needs the full class
// definition.
QTEST_MAIN(ProductionBoardTest)
#include "tst_production_board.moc"
