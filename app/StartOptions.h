#pragma once

#include <QStringList>

#include <optional>

namespace vetlis {

// What "vetlis --help" or "vetlis --version" prints instead of opening the
// window; nullopt when the window is to open. Other arguments (Qt's own, such as
// -platform) are left to Qt.
std::optional<QString> StartupText(const QStringList& arguments);

} // namespace vetlis
