#include "StationTile.h"

namespace vetlis {

namespace {

const QString TakeOut = QStringLiteral("выньте микросхему");

QString NumberText(const std::optional<std::uint64_t>& serial)
{
    return serial ? QStringLiteral("№ %1").arg(*serial) : QString();
}

// "OK № 1003 — выньте микросхему", or without a number when the line numbers nothing.
QString PassedText(const std::optional<std::uint64_t>& serial)
{
    const QString number = NumberText(serial);
    return (number.isEmpty() ? QStringLiteral("OK") : QStringLiteral("OK ") + number)
           + QStringLiteral(" — ") + TakeOut;
}

TileView Finished(const StationTile& tile, TileView view)
{
    const ChipResult& result = tile.State.LastResult;
    if (result.Passed()) {
        view.Headline = PassedText(tile.State.Serial);
        view.Look = TileLook::Passed;
        return view;
    }
    view.Headline = FailureText(result);
    const QString number = NumberText(tile.State.Serial);
    view.Detail = (number.isEmpty() ? QString() : number + QStringLiteral(" — ")) + TakeOut;
    view.Look = TileLook::Failed;
    return view;
}

} // namespace

QString FailureText(const ChipResult& result)
{
    switch (result.What) {
    case ChipResult::Kind::Ok:
        return {};
    case ChipResult::Kind::Mismatch:
        return QString::asprintf("ОШИБКА: несовпадение по адресу 0x%04x", result.MismatchAddress);
    case ChipResult::Kind::WriteError:
        return QStringLiteral("ОШИБКА записи");
    case ChipResult::Kind::NoChip:
        return QStringLiteral("ОШИБКА: панель пуста, либо тип микросхемы не соответствует выбранному");
    case ChipResult::Kind::NoLink:
        return QStringLiteral("ОШИБКА: связь прервалась");
    case ChipResult::Kind::Stopped:
        return QStringLiteral("ОСТАНОВЛЕНО: микросхема не дописана");
    case ChipResult::Kind::Unknown:
        break;
    }
    return QStringLiteral("ОШИБКА: итог неизвестен");
}

TileView ViewOf(const StationTile& tile)
{
    TileView view;
    view.Title = tile.Programmer.isEmpty() ? tile.Port
                                           : tile.Port + QStringLiteral(" · программатор ") + tile.Programmer;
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
        view.Detail = QStringLiteral("Номер не выдан: ") + state.Reason;
        break;
    case StationState::Phase::AlreadyWritten:
        view.Headline = QStringLiteral("Выньте микросхему");
        view.Detail = QStringLiteral("уже записана: № %1").arg(static_cast<qulonglong>(state.Serial.value_or(0)));
        break;
    case StationState::Phase::Writing:
    case StationState::Phase::Verifying:
        // The number and its sign stay on one line however the tile wraps.
        view.Headline = QStringLiteral("%1 %2\u00a0%")
                            .arg(state.Now == StationState::Phase::Writing ? QStringLiteral("Запись")
                                                                           : QStringLiteral("Проверка"))
                            .arg(state.Percent);
        view.Detail = NumberText(state.Serial);
        view.Progress = state.Percent;
        view.Look = TileLook::Working;
        break;
    case StationState::Phase::TakeOut:
        return Finished(tile, view);
    case StationState::Phase::Lost:
        view.Headline = QStringLiteral("Нет связи с программатором");
        view.Detail = QStringLiteral("Проверьте интерфейсный кабель и питание. Ищу его снова…");
        if (!state.Reason.isEmpty())
            view.Detail += QLatin1Char('\n') + state.Reason;
        view.Look = TileLook::Lost;
        break;
    case StationState::Phase::Done:
        view.Headline = QStringLiteral("Остановлен");
        view.Detail = QStringLiteral("Годных: %1, брак: %2").arg(tile.Passed).arg(tile.Failed);
        break;
    }
    return view;
}

} // namespace vetlis
