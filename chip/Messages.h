/*
 * Holds the texts shown to the person, so that the operations which report the same event use the
 * same words. The constants are inline, so every source that includes them shares one object for
 * each.
 */
#pragma once

#include <QString>

namespace vetlis {

inline const QString MsgCannotOpen = QStringLiteral("Не могу открыть файл!");
inline const QString MsgOverwrite = QStringLiteral("Файл с таким именем уже существует. Перезаписать?");
inline const QString MsgNoLink =
    QStringLiteral("Нет связи с программатором. Проверьте интерфейсный кабель и питание.");
inline const QString MsgNoChip =
    QStringLiteral("Панель пуста, либо тип микросхемы не соответствует выбранному.");
inline const QString MsgDone = QStringLiteral("OK!");
inline const QString MsgWriteError = QStringLiteral("Ошибка записи!");
inline const QString MsgCannotWrite = QStringLiteral("Не могу записать файл!");

} // namespace vetlis
