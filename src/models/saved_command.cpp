/*
 * Converts a quick command to and from JSON under the keys "label" and "command", and supplies the
 * default commands.
 */
#include "models/saved_command.h"

#include "util/json_text.h"

// A missing or non-string key reads as an empty string, so any object gives a command.
SavedCommand SavedCommand::fromJson(const QJsonObject &json)
{
    return {json.value(QLatin1String("label")).toString(), json.value(QLatin1String("command")).toString()};
}

QJsonObject SavedCommand::toJson() const
{
    return {{QStringLiteral("label"), label}, {QStringLiteral("command"), command}};
}

QString SavedCommand::toJsonText() const
{
    return orderedJsonObject({{QStringLiteral("label"), label}, {QStringLiteral("command"), command}});
}

QList<SavedCommand> SavedCommand::defaults()
{
    return {
        {QStringLiteral("Claude Code"), QStringLiteral("claude")},
        {QStringLiteral("Claude — reprendre"), QStringLiteral("claude --continue")},
        {QStringLiteral("Effacer l'écran"), QStringLiteral("clear")},
    };
}
