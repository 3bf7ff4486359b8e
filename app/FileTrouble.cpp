/*
 * Explains file problems by asking the file system a series of questions and answering with the
 * first that fails. The order matters, because later checks rely on earlier ones having passed.
 * Both functions only look, so the state can change before the file is opened.
 */
#include "FileTrouble.h"

#include <QDir>
#include <QFileInfo>

namespace vetlis {

QString WhyNotWritable(const QString& path, const QString& otherwise)
{
    const QFileInfo file(path);
    const QFileInfo folder(file.absolutePath());
    const QString folderName = QDir::toNativeSeparators(folder.absoluteFilePath());
    // Asked before isDir, which is also false for a missing folder and would give the wrong
    // reason.
    if (!folder.exists())
        return QStringLiteral("папки %1 нет").arg(folderName);
    if (!folder.isDir())
        return QStringLiteral("%1 — не папка").arg(folderName);
    if (file.isDir())
        return QStringLiteral("это папка, а не файл");
    if (file.exists() && !file.isFile())
        return QStringLiteral("это не обычный файл");
    if (file.exists() && !file.isWritable())
        return QStringLiteral("нет прав на запись в этот файл");
    // Creating a file needs write permission on its folder; an existing file was judged by its own
    // permission above.
    if (!file.exists() && !folder.isWritable())
        return QStringLiteral("нет прав на запись в папку %1").arg(folderName);
    return otherwise;
}

QString ImageTrouble(const QString& path)
{
    // A name of nothing but spaces counts as no choice.
    if (path.trimmed().isEmpty())
        return QStringLiteral("Выберите файл прошивки.");
    const QFileInfo file(path);
    const QString name = QDir::toNativeSeparators(path);
    if (!file.exists())
        return QStringLiteral("Нет файла прошивки %1.").arg(name);
    if (file.isDir())
        return QStringLiteral("Файл прошивки %1 — это папка.").arg(name);
    if (!file.isReadable())
        return QStringLiteral("Нет прав на чтение файла прошивки %1.").arg(name);
    return {};
}

} // namespace vetlis
