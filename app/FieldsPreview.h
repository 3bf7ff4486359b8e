#pragma once

#include "ProductionSettings.h"

#include <QString>

namespace vetlis {

// What the set-up's fields put into the next chip and how many numbers they
// have left, for the person to check before the line starts: "Первая
// микросхема: 0010=e8030000 007f=5c" and "Осталось номеров: 9000, последний
// № 9999"; or why the fields will not do. Reads the image, the list and the
// counter file (small local files), never a database.
QString FieldsPreviewText(const ProductionSettings& settings);

} // namespace vetlis
