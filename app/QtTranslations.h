#pragma once

namespace vetlis {

// Puts Qt's own Russian texts in place (the file dialog, the standard buttons
// and menus), so that they match the rest of the window. False when Qt's Russian
// translation is not installed; the texts then stay as Qt has them.
bool LoadQtRussianTranslation();

// Makes Russian the locale of every window, whatever the system's language, so
// that what Qt formats for them (file types, numbers) reads as the texts do.
void UseRussianLocale();

} // namespace vetlis
