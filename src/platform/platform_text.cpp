#include "platform/platform_text.h"

#include <QList>
#include <QPair>

namespace {
// Longest phrases first, so that "ce Mac" is not caught by a shorter entry first.
const QList<QPair<QString, QString>> &linuxTable()
{
    static const QList<QPair<QString, QString>> table{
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
