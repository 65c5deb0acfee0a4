#include "platform/platform_text.h"

#include <QList>
#include <QPair>

namespace {
// Longest phrases first, so that "ce Mac" is not caught by a shorter entry first. Keys are not
// here: texts that name them take them from the shortcut table, as the menus show them.
const QList<QPair<QString, QString>> &linuxTable()
{
    static const QList<QPair<QString, QString>> table{
        {QStringLiteral("Pensé pour macOS"), QStringLiteral("Pensé pour votre bureau")},
        {QStringLiteral("notification macOS"), QStringLiteral("notification du bureau")},
        {QStringLiteral("trousseau macOS"), QStringLiteral("trousseau du système")},
        {QStringLiteral("Trousseau macOS"), QStringLiteral("Trousseau du système")},
        {QStringLiteral("le Finder"), QStringLiteral("le gestionnaire de fichiers")},
        {QStringLiteral("du Finder"), QStringLiteral("du gestionnaire de fichiers")},
        {QStringLiteral("Finder"), QStringLiteral("gestionnaire de fichiers")},
        {QStringLiteral("Ce Mac"), QStringLiteral("Cet ordinateur")},
        {QStringLiteral("ce Mac"), QStringLiteral("cet ordinateur")},
        {QStringLiteral("du Mac"), QStringLiteral("de l'ordinateur")},
        {QStringLiteral("sur le Mac"), QStringLiteral("sur l'ordinateur")},
        // Dictation is the Mac's own (Fn pressed twice): elsewhere nothing promises it.
        {QStringLiteral("Message ou dictée (Fn Fn)…"), QStringLiteral("Message…")},
        {QStringLiteral("Dictée vocale et envoi multi-ligne sous le terminal."),
         QStringLiteral("Envoi de texte sur plusieurs lignes sous le terminal.")},
        {QStringLiteral("dictée vocale et envoi de texte"), QStringLiteral("envoi de texte")},
        {QStringLiteral("dictez à la voix, "), QString()},
    };
    return table;
}
} // namespace

QString platformText(const QString &macText)
{
#ifdef Q_OS_MACOS
    return macText;
#else
    QString text = macText;
    for (const auto &[mac, linux] : linuxTable())
        text.replace(mac, linux);
    return text;
#endif
}
