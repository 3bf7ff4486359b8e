#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace vetlis::soak {

// What the window must show, kept apart from the window's own state: the file
// flags and the enabled state of "i", "Записать", "Сравнить", "Прочитать".
struct WindowModel {
    bool FileReady = false;
    bool FileIsNew = false;
    QString ChosenName;  // the name last taken from the file dialog
    QString HeldTarget;  // the new, empty target a read may fill without asking
    QList<bool> Buttons{true, false, false, false};

    void Loaded(const QString& name)
    {
        FileReady = true;
        FileIsNew = false;
        ChosenName = name;
        HeldTarget.clear();
        Buttons[1] = Buttons[2] = Buttons[3] = true;
    }

    // An Intel HEX load that failed: the name is shown and becomes the dialog's
    // choice; the flags and the buttons stay.
    void LoadFailed(const QString& name) { ChosenName = name; }

    void NewTarget(const QString& name)
    {
        FileReady = true;
        FileIsNew = true;
        ChosenName = name;
        HeldTarget = name;
        Buttons[3] = true;
    }

    // A read that saved the chip into the chosen file.
    void ReadSaved()
    {
        FileIsNew = false;
        HeldTarget.clear();
    }

    // The end of every write, read and compare that ran.
    void OperationEnded()
    {
        Buttons[0] = Buttons[3] = true;
        Buttons[1] = Buttons[2] = !FileIsNew;
    }

    bool ReadAsks() const { return !(FileIsNew && ChosenName == HeldTarget); }
};

// "i on, Записать off, ..." for the report.
inline QString DescribeButtons(const QList<bool>& enabled)
{
    static const char* const Names[] = {"i", "Записать", "Сравнить", "Прочитать"};
    QStringList parts;
    for (qsizetype i = 0; i < enabled.size() && i < 4; ++i)
        parts.append(QStringLiteral("%1 %2").arg(QString::fromUtf8(Names[i]),
                                                 enabled[i] ? QStringLiteral("on") : QStringLiteral("off")));
    return parts.join(QStringLiteral(", "));
}

} // namespace vetlis::soak
