/*
 * Turns the launcher's arguments into a CommandLine. Options are read until a bare "--"; help or
 * version ends parsing at once, and an unknown option is a usage error. Every other argument is
 * resolved against the working directory and checked as a folder. A refused folder adds a message
 * and parsing goes on, so one bad name does not stop the others. Accepted folders are stored
 * absolute and cleaned, with no duplicates.
 */
#include "util/command_line.h"

#include "util/app_info.h"

#include <QDir>
#include <QFileInfo>

namespace {
QString quoted(const QString &text)
{
    return QStringLiteral("«\u00A0%1\u00A0»").arg(text);
}

// Why a path cannot open as a tab; empty when it can.
QString refusalOf(const QString &argument, const QFileInfo &info)
{
    if (argument.isEmpty())
        return QStringLiteral("kestrune\u00A0: un nom de dossier vide ne désigne aucun dossier.");
    if (!info.exists())
        return QStringLiteral("kestrune\u00A0: %1 n'existe pas.").arg(quoted(argument));
    if (!info.isDir())
        return QStringLiteral("kestrune\u00A0: %1 n'est pas un dossier.").arg(quoted(argument));
    return {};
}
} // namespace

CommandLine parseCommandLine(const QStringList &arguments, const QString &workingDirectory)
{
    CommandLine line;
    const QDir base(workingDirectory);
    // Once "--" is seen, every later argument is a folder name, even "-h" or "--help".
    bool options = true;
    for (const QString &argument : arguments) {
        if (options && argument == QLatin1String("--")) {
            options = false;
            continue;
        }
        if (options && (argument == QLatin1String("-h") || argument == QLatin1String("--help"))) {
            // Returning here drops any folders and errors gathered from earlier arguments.
            return {CommandLine::Action::Help, {}, {}};
        }
        if (options && (argument == QLatin1String("-v") || argument == QLatin1String("--version"))) {
            return {CommandLine::Action::Version, {}, {}};
        }
        // A lone "-" has size 1, so it is not an option and falls through to be checked as a
        // folder name.
        if (options && argument.size() > 1 && argument.startsWith(u'-')) {
            return {CommandLine::Action::UsageError,
                    {},
                    {QStringLiteral("kestrune\u00A0: option inconnue %1").arg(quoted(argument)),
                     QStringLiteral("Essayez «\u00A0kestrune --help\u00A0» pour plus d'informations.")}};
        }
        const QFileInfo info(base, argument);
        const QString refusal = refusalOf(argument, info);
        if (!refusal.isEmpty()) {
            line.errors << refusal;
            continue;
        }
        // cleanPath folds "a/./b" and "a/../b", so "proj" and "./proj" given together become one
        // path, and the check below drops the second.
        const QString path = QDir::cleanPath(info.absoluteFilePath());
        if (!line.folders.contains(path))
            line.folders << path;
    }
    return line;
}

QString commandLineHelp()
{
    return QStringLiteral(
        "Utilisation\u00A0: kestrune [OPTION]… [DOSSIER]…\n"
        "Ouvre chaque DOSSIER dans un onglet, sur sa session tmux. Si Kestrune est déjà ouvert,\n"
        "les dossiers s'ouvrent dans sa fenêtre.\n"
        "\n"
        "  -h, --help      affiche cette aide et quitte\n"
        "  -v, --version   affiche la version et quitte\n");
}

QString commandLineVersion()
{
    return QStringLiteral("Kestrune %1\n").arg(appVersion());
}
