/*
 * Turns one station's state and counters into what its tile shows: texts, colour, progress and the
 * button's action. ViewOf works in two passes: PhaseView fills a default view from the current
 * phase, then WithPause lays the alarm or the pause over it and picks the button. The order
 * matters, because WithPause reads the action PhaseView may have set and keeps or replaces its
 * texts. Views are passed and returned by value and nothing is stored between calls, so the same
 * tile gives the same view.
 */
#include "StationTile.h"

namespace vetlis {

namespace {

// In lower case because it also follows a dash, in the detail of failed and interrupted chips.
const QString TakeOut = QStringLiteral("выньте микросхему");

// No number gives an empty string, which callers test to choose their wording. A serial of 0 still
// counts as a number and gives "№ 0".
QString NumberText(const std::optional<std::uint64_t>& serial)
{
    return serial ? QStringLiteral("№ %1").arg(*serial) : QString();
}

// A chip cut short by "Стоп сразу": not a reject, but its number is used up
// and it must not go out as a written one.
TileView Interrupted(const StationTile& tile, TileView view, const QString& then)
{
    const QString number = NumberText(tile.State.Serial);
    view.Headline = number.isEmpty() ? QStringLiteral("ПРЕРВАНО") : QStringLiteral("ПРЕРВАНО ") + number;
    // The number is called used up only when the chip had one. Serial 57 with TakeOut gives
    // "ПРЕРВАНО № 57" over "Микросхема не дописана, номер израсходован — выньте микросхему".
    view.Detail = (number.isEmpty() ? QStringLiteral("Микросхема не дописана")
                                    : QStringLiteral("Микросхема не дописана, номер израсходован"))
                  + QStringLiteral(" — ") + then;
    view.Look = TileLook::Interrupted;
    return view;
}

QString Counts(const StationTile& tile)
{
    QString text = QStringLiteral("Годных: %1, брак: %2").arg(tile.Passed).arg(tile.Failed);
    // Interrupted chips are named only when there are some: 12, 1 and 0 give "Годных: 12, брак:
    // 1".
    if (tile.Interrupted > 0)
        text += QStringLiteral(", прервано: %1").arg(tile.Interrupted);
    return text;
}

// The state large and short, read from across the room; the why and the
// what next below it.
TileView Finished(const StationTile& tile, TileView view)
{
    const ChipResult& result = tile.State.LastResult;
    const QString number = NumberText(tile.State.Serial);
    if (result.Passed()) {
        view.Headline = number.isEmpty() ? QStringLiteral("OK") : QStringLiteral("OK ") + number;
        view.Detail = TakeOut;
        view.Look = TileLook::Passed;
        return view;
    }
    // Tested before the general failure below, which would otherwise show a stopped chip as a red
    // "ОШИБКА".
    if (result.What == ChipResult::Kind::Stopped)
        return Interrupted(tile, view, TakeOut);
    view.Headline = QStringLiteral("ОШИБКА");
    // The reason takes the first line, the number and the instruction the second: "ошибка записи",
    // then "№ 57 — выньте микросхему". Without a number the second line is the instruction alone.
    view.Detail = FailureReason(result) + QLatin1Char('\n')
                  + (number.isEmpty() ? QString() : number + QStringLiteral(" — ")) + TakeOut;
    view.Look = TileLook::Failed;
    return view;
}

// The line's own words are English, for the records; the window says it in Russian.
QString LostReason(const std::optional<PortProblem>& trouble)
{
    // Without a port problem the fault is put down to the programmer's silence, not to the port.
    if (!trouble)
        return QStringLiteral("Программатор не отвечает.");
    switch (*trouble) {
    case PortProblem::Busy: return QStringLiteral("Порт занят другой программой.");
    case PortProblem::NoPermission: return QStringLiteral("Нет прав на этот порт.");
    case PortProblem::NoDevice: return QStringLiteral("Порта нет в системе.");
    case PortProblem::Other: break;
    }
    return QStringLiteral("Порт не открывается.");
}

} // namespace

// Outside the unnamed namespaces because the header declares it. The phrases carry no capital or
// full stop, since WithPause sets them inside a sentence after "Последний: ".
QString FailureReason(const ChipResult& result)
{
    switch (result.What) {
    case ChipResult::Kind::Ok:
        return {};
    case ChipResult::Kind::Mismatch:
        // Padded to at least four hex digits: address 16 reads 0x0010, and a longer address is not
        // cut.
        return QString::asprintf("несовпадение по адресу 0x%04x", result.MismatchAddress);
    case ChipResult::Kind::WriteError:
        return QStringLiteral("ошибка записи");
    case ChipResult::Kind::NoChip:
        return QStringLiteral("панель пуста, либо тип микросхемы не соответствует выбранному");
    case ChipResult::Kind::NoLink:
        return QStringLiteral("связь прервалась");
    case ChipResult::Kind::Stopped:
        return QStringLiteral("остановлено: микросхема не дописана");
    case ChipResult::Kind::Unknown:
        break;
    }
    return QStringLiteral("итог неизвестен");
}

namespace {

// "3 брака", "5 браков", "21 брак".
QString RejectsText(int count)
{
    // The last two digits are needed as well as the last one, because 11 to 14 break the rule of
    // the last digit: 21 gives "брак", but 11 gives "браков", and 112 gives "браков" although it
    // ends in 2.
    const int tens = count % 100;
    const int ones = count % 10;
    const char* word = ones == 1 && tens != 11                             ? "брак"
                       : ones >= 2 && ones <= 4 && (tens < 12 || tens > 14) ? "брака"
                                                                            : "браков";
    return QStringLiteral("%1 %2").arg(count).arg(QString::fromUtf8(word));
}

TileView PhaseView(const StationTile& tile)
{
    TileView view;
    // The programmer's number stays on one line however narrow the tile.
    view.Title = tile.Programmer.isEmpty()
                     ? tile.Port
                     : tile.Port + QStringLiteral(" · программатор ")
                           + QString(tile.Programmer).replace(QLatin1Char(' '), QChar(0x00a0));
    const StationState& state = tile.State;
    switch (state.Now) {
    case StationState::Phase::Identifying:
        view.Headline = QStringLiteral("Опрос программатора…");
        break;
    case StationState::Phase::WaitingForChip:
        view.Headline = QStringLiteral("Вставьте микросхему");
        view.Detail = QStringLiteral("Панель пуста");
        break;
    case StationState::Phase::WaitingForRecords:
        view.Headline = QStringLiteral("Жду базу данных");
        view.Detail = QStringLiteral("Новые микросхемы не начинаются: ") + state.Reason;
        break;
    case StationState::Phase::AlreadyWritten:
        view.Headline = QStringLiteral("Выньте микросхему");
        // A missing serial is shown as 0, so the optional is never read while empty.
        view.Detail = QStringLiteral("уже записана: № %1").arg(static_cast<qulonglong>(state.Serial.value_or(0)));
        break;
    case StationState::Phase::Writing:
    // Both phases share one layout and differ only in the word. The last % has no digit after it,
    // so arg() leaves it as a sign: writing at 42 gives "Запись 42 %".
    case StationState::Phase::Verifying:
        // The number and its sign stay on one line however the tile wraps.
        view.Headline = QStringLiteral("%1 %2\u00a0%")
                            .arg(state.Now == StationState::Phase::Writing ? QStringLiteral("Запись")
                                                                           : QStringLiteral("Проверка"))
                            .arg(state.Percent);
        view.Detail = NumberText(state.Serial);
        view.Progress = state.Percent;
        view.Look = TileLook::Working;
        // Flagged as it happens, while the station still tries again.
        if (state.Silent) {
            // Replaces the chip's number set above. Progress is left as it was, so the bar stays
            // where the work stopped.
            view.Detail = QStringLiteral("%1 остановилась на %2\u00a0%: программатор не отвечает. Проверьте кабель и питание.")
                              .arg(state.Now == StationState::Phase::Writing ? QStringLiteral("Запись")
                                                                             : QStringLiteral("Проверка"))
                              .arg(state.Percent);
            view.Headline = QStringLiteral("Нет ответа");
            view.Look = TileLook::Lost;
        }
        break;
    case StationState::Phase::TakeOut:
        return Finished(tile, view);
    case StationState::Phase::Lost:
        view.Headline = QStringLiteral("Нет связи с программатором");
        view.Detail = LostReason(state.PortTrouble)
                      + QStringLiteral("\nПроверьте интерфейсный кабель и питание. Ищу его снова…");
        view.Look = TileLook::Lost;
        break;
    case StationState::Phase::OtherProgrammer:
        view.Headline = QStringLiteral("Другой программатор");
        // Both names go in with one arg() call, which fills each %2 and does not search the
        // inserted texts for further markers.
        view.Detail = QStringLiteral("На порту отвечает программатор %1, а не %2. Запись не начнётся, пока не вернётся "
                                     "%2 или вы не примете этот.")
                          .arg(state.Answering, tile.Programmer);
        view.Look = TileLook::Lost;
        // Also tells WithPause to leave this view as it is, even when the station is paused.
        view.Action = TileAction::AcceptProgrammer;
        break;
    case StationState::Phase::Paused:
        view.Headline = QStringLiteral("Пауза");
        view.Detail = QStringLiteral("Новая микросхема не начинается");
        break;
    // Needs both a stopped result and a serial; a stopped chip without a number gets the plain
    // "Остановлен" with the counts.
    case StationState::Phase::Done:
        // The chip cut short is still in the socket: that is what the person must see.
        if (state.LastResult.What == ChipResult::Kind::Stopped && state.Serial) {
            view = Interrupted(tile, view, QStringLiteral("выньте её.\nЛиния остановлена. ") + Counts(tile));
            break;
        }
        view.Headline = QStringLiteral("Остановлен");
        view.Detail = Counts(tile);
        break;
    }
    return view;
}

// A station that stopped itself is an alarm, red and loud, until someone says
// they saw it; then, like one paused by hand, it waits to be resumed.
TileView WithPause(const StationTile& tile, TileView view)
{
    const StationState& state = tile.State;
    const bool over = state.Now == StationState::Phase::Done;
    // Comes before the other checks, so an unacknowledged alarm covers any phase, a finished line
    // or a foreign programmer included. Three rejects in a row read "3 БРАКА ПОДРЯД".
    if (tile.Alarm) {
        view.Headline = RejectsText(state.RejectsInARow).toUpper() + QStringLiteral(" ПОДРЯД");
        view.Detail = QStringLiteral("Станция на паузе. Последний: %1.\nПроверьте программатор и микросхемы и нажмите «Понятно».")
                          .arg(FailureReason(state.LastResult));
        view.Progress = -1;
        view.Look = TileLook::Failed;
        view.Action = TileAction::Acknowledge;
        return view;
    }
    // A finished line keeps no button, and a foreign programmer keeps its accept button, as a tile
    // has only one.
    if (over || view.Action == TileAction::AcceptProgrammer)
        return view;
    if (state.Paused == StationPause::No) {
        view.Action = TileAction::Pause;
        return view;
    }
    view.Action = TileAction::Resume;
    const bool working = state.Now == StationState::Phase::Writing || state.Now == StationState::Phase::Verifying;
    // The pause waits for the chip in work, so its headline, bar and colour stay and only a line
    // is added. The button already offers to resume.
    if (working) {
        view.Detail += QStringLiteral("\nпауза после этой микросхемы");
        return view;
    }
    // A lost link stays in sight during a pause; only the button differs.
    if (state.Now == StationState::Phase::Lost)
        return view;
    // The pause text replaces the phase's own, so a chip still in the socket must be mentioned
    // again or the instruction to take it out would vanish.
    const bool chipIn = state.Now == StationState::Phase::TakeOut || state.Now == StationState::Phase::AlreadyWritten;
    view.Headline = QStringLiteral("Пауза");
    view.Detail = (state.Paused == StationPause::AfterFailures
                       ? QStringLiteral("%1 подряд — новая микросхема здесь не начинается.").arg(RejectsText(state.RejectsInARow))
                       : QStringLiteral("Новая микросхема здесь не начинается."))
                  + (chipIn ? QStringLiteral("\nВыньте микросхему.") : QString());
    view.Progress = -1;
    view.Look = TileLook::Quiet;
    return view;
}

} // namespace

TileView ViewOf(const StationTile& tile)
{
    return WithPause(tile, PhaseView(tile));
}

// Goes through ViewOf for the title, then overwrites the headline, detail, colour and button,
// whatever the phase gave.
TileView BeforeStart(const StationTile& tile)
{
    TileView view = ViewOf(tile);
    view.Headline = QStringLiteral("Ждёт пуска");
    view.Detail.clear();
    view.Look = TileLook::Quiet;
    view.Action = TileAction::None;
    return view;
}

// The switch has no default, so a compiler can warn when a new action lacks a caption.
QString ActionText(TileAction action)
{
    switch (action) {
    case TileAction::None: break;
    case TileAction::Pause: return QStringLiteral("Пауза");
    case TileAction::Resume: return QStringLiteral("Продолжить");
    case TileAction::Acknowledge: return QStringLiteral("Понятно");
    case TileAction::AcceptProgrammer: return QStringLiteral("Принять этот программатор");
    }
    return {};
}

} // namespace vetlis
