#pragma once

#include "ShiftTally.h"

#include <QString>

#include <optional>

class QSettings;

namespace vetlis {

// Where the production window keeps its shift: a file beside its settings.
QString ShiftFileBeside(const QSettings& store);

struct ShiftFileLoad {
    std::optional<ShiftTally> Shift;   // nothing: no shift kept yet, or none could be read
    QString Trouble;                   // for the person: what was wrong, and where the file went
};

// A file that is not a readable shift is put aside under a name of its own,
// never written over, and the trouble says where.
ShiftFileLoad LoadShiftFile(const QString& path);

// Written whole or not at all: a new file takes the old one's name only once
// it is complete on the disk. Empty when saved, else why not.
QString SaveShiftFile(const QString& path, const ShiftTally& shift);

} // namespace vetlis
