#include "platform/platform_text.h"

#include <QList>
#include <QPair>

namespace {
// Longest phrases first, so that "ce Mac" is not caught by a shorter entry first. Key
// combinations are those of the shortcut table: on Linux the terminal keeps the plain Ctrl keys,
// so copying, pasting and closing take Shift too, and tabs are chosen with Alt.
const QList<QPair<QString, QString>> &linuxTable()
{
    static const QList<QPair<QString, QString>> table{
        {QStringLiteral("Pensé pour macOS"), QStringLiteral("Pensé pour votre bureau")},
        {QStringLiteral("notification macOS"), QStringLiteral("notification du bureau")},
        {QStringLiteral("⌘⇧[ / ⌘⇧]"), QStringLiteral("Ctrl+PgUp / Ctrl+PgDown")},
        {QStringLiteral("⌘1…⌘9"), QStringLiteral("Alt+1…Alt+9")},
        {QStringLiteral("⌘⇧T"), QStringLiteral("Ctrl+Maj+T")},
        {QStringLiteral("⌘⌃D"), QStringLiteral("Ctrl+Maj+D")},
        {QStringLiteral("⌃⌘D"), QStringLiteral("Ctrl+Maj+D")},
        {QStringLiteral("⌃⌘S"), QStringLiteral("Ctrl+Maj+S")},
        {QStringLiteral("⌘C"), QStringLiteral("Ctrl+Maj+C")},
        {QStringLiteral("⌘V"), QStringLiteral("Ctrl+Maj+V")},
        {QStringLiteral("⌘A"), QStringLiteral("Ctrl+Maj+A")},
        {QStringLiteral("⌘W"), QStringLiteral("Ctrl+Maj+W")},
        {QStringLiteral("trousseau macOS"), QStringLiteral("trousseau du système")},
        {QStringLiteral("Trousseau macOS"), QStringLiteral("Trousseau du système")},
        {QStringLiteral("le Finder"), QStringLiteral("le gestionnaire de fichiers")},
        {QStringLiteral("du Finder"), QStringLiteral("du gestionnaire de fichiers")},
        {QStringLiteral("Finder"), QStringLiteral("gestionnaire de fichiers")},
        {QStringLiteral("Ce Mac"), QStringLiteral("Cet ordinateur")},
        {QStringLiteral("ce Mac"), QStringLiteral("cet ordinateur")},
        {QStringLiteral("du Mac"), QStringLiteral("de l'ordinateur")},
        {QStringLiteral("sur le Mac"), QStringLiteral("sur l'ordinateur")},
        // The Mac's dictation shortcut (Fn pressed twice) has no counterpart here.
        {QStringLiteral(" (Fn Fn)"), QString()},
        {QStringLiteral("⌘"), QStringLiteral("Ctrl+")},
        {QStringLiteral("⇧"), QStringLiteral("Maj+")},
        {QStringLiteral("⌥"), QStringLiteral("Alt+")},
        {QStringLiteral("⌃"), QStringLiteral("Ctrl+")},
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
