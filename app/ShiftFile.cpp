/*
 * Decides where the shift's JSON is kept and moves it between that file and a ShiftTally. Loading
 * ends in one of three ways: a shift, no shift and no trouble because there was no file, or no
 * shift with a text for the person.
 */
#include "ShiftFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

namespace vetlis {

namespace {

const QString FileName = QStringLiteral("production-shift.json");
// Far beyond a year of sixty-four programmers: anything larger is not ours.
constexpr qint64 LargestShiftFile = 64 * 1024 * 1024;

} // namespace

QString ShiftFileBeside(const QSettings& store)
{
    // Windows keeps the settings in the registry, named from its root key: the
    // shift goes to the program's own folder for the user there.
    const bool inRegistry = store.fileName().startsWith(QLatin1Char('\\'));
    const QString folder = inRegistry ? QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)
                                      : QFileInfo(store.fileName()).absolutePath();
    return QDir(folder).filePath(FileName);
}

ShiftFileLoad LoadShiftFile(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        return {std::nullopt, QStringLiteral("Не могу прочитать итоги смены из %1: %2.").arg(path, file.errorString())};
    // This text stands only when the size check skips the parsing; FromJson sets its own reason
    // when it fails.
    QString trouble = QStringLiteral("файл слишком велик");
    std::optional<ShiftTally> shift;
    if (file.size() <= LargestShiftFile)
        shift = ShiftTally::FromJson(file.readAll(), trouble);
    file.close();
    if (shift)
        return {std::move(shift), QString()};
    const QString aside = path + QDateTime::currentDateTime().toString(QStringLiteral(".'unreadable'-yyyyMMdd-HHmmss"));
    // rename does not overwrite, so a file already under that name makes it fail and the original
    // stays where it was.
    if (!file.rename(aside))
        return {std::nullopt, QStringLiteral("Итоги смены из %1 не прочитаны: %2. Файл не отложить в сторону (%3); "
                                             "новая смена запишется на его место.")
                                  .arg(path, trouble, file.errorString())};
    return {std::nullopt,
            QStringLiteral("Итоги смены из %1 не прочитаны: %2. Файл отложен как %3, начата новая смена.")
                .arg(path, trouble, aside)};
}

QString SaveShiftFile(const QString& path, const ShiftTally& shift)
{
    // The result goes unchecked: without the folder, open fails below and its error is returned.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // A write error is kept by QSaveFile and makes commit fail, which leaves the old file as it
    // was.
    file.write(shift.ToJson());
    if (!file.commit())
        return file.errorString();
    return QString();
}

} // namespace vetlis
