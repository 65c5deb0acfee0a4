#pragma once
// The language of the toolkit's own texts (the buttons and labels of its dialogs, the file
// picker). Kestrune's texts are French; the toolkit speaks French too for a French locale or
// when none is set, through Qt's translations; any other locale keeps its American English.

#include <QLocale>

class QCoreApplication;

QLocale toolkitLocaleFor(const QLocale &system);
// Makes that locale the default and installs Qt's translations for it; false when it needs
// translations and none were found.
bool useToolkitLanguage(QCoreApplication &app, const QLocale &system = QLocale::system());
