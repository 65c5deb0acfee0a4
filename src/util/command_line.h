#pragma once
// What `kestrune [OPTION]… [FOLDER]…` asks for. Folders are checked here, in the process that
// was given them: a relative path means the launcher's working directory, and a path that is not
// an existing folder is refused with a message naming it, never opened as a tab.

#include <QString>
#include <QStringList>

struct CommandLine {
    enum class Action { Run, Help, Version, UsageError };
    Action action = Action::Run;
    // Existing folders, absolute and clean, each once, in the order given.
    QStringList folders;
    // One French line per refused argument, for standard error.
    QStringList errors;

    // Some folder was named and none of them can open: nothing is left to do.
    bool nothingToOpen() const { return folders.isEmpty() && !errors.isEmpty(); }
};

// `arguments` without the program's name.
CommandLine parseCommandLine(const QStringList &arguments, const QString &workingDirectory);
QString commandLineHelp();
QString commandLineVersion();
