/*
 * Picks the locale for the toolkit's own texts and applies it. toolkitLocaleFor maps the system
 * locale; useToolkitLanguage makes the result the default and loads Qt's catalogues only when the
 * result is French.
 */
#include "platform/toolkit_language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

QLocale toolkitLocaleFor(const QLocale &system)
{
    if (system.language() == QLocale::French)
        return system;
    // A C locale means no locale is set, so it becomes French of France; for example, German gives
    // en_US.
    if (system.language() == QLocale::C)
        return QLocale(QLocale::French, QLocale::France);
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

bool useToolkitLanguage(QCoreApplication &app, const QLocale &system)
{
    const QLocale locale = toolkitLocaleFor(system);
    QLocale::setDefault(locale);
    // Qt's own texts are already English, so no catalogue is needed and this counts as success.
    if (locale.language() != QLocale::French)
        return true;
    auto *translator = new QTranslator(&app);
    // "qt" gathers the catalogues of every Qt module (qtbase's buttons, dialogs, file picker).
    if (!translator->load(locale, QStringLiteral("qt"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}
