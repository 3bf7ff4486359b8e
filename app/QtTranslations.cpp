/*
 * Sets Qt's side of the program to Russian; the translator needs the application object to exist
 * already, since it becomes that object's child.
 */
#include "QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace vetlis {

bool LoadQtRussianTranslation()
{
    // Russian whatever the system's language: every text of the window is.
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                          QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    // installTranslator takes no ownership; the parent given above is what deletes the translator
    // in the end.
    return QCoreApplication::installTranslator(translator);
}

void UseRussianLocale()
{
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
}

} // namespace vetlis
