#pragma once

namespace vetlis {

// Puts Qt's own Russian texts in place (the file dialog, the standard buttons
// and menus), so that they match the rest of the window. False when Qt's Russian
// translation is not installed; the texts then stay as Qt has them.
bool LoadQtRussianTranslation();

} // namespace vetlis
