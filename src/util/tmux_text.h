#pragma once
// How names and folders must be written for tmux, beyond shell quoting.
#include <QString>

// tmux expands `#{...}`, `#S` and the like in a new session's name (-s) and start folder (-c), and
// in rename-session's new name: a literal '#' is written '##'. The result is a tmux argument.
QString tmuxFormatLiteral(const QString &text);

// Any text as one argument of a tmux command: tmux would read a final ';' as the end of the
// command (a folder "notes;" would lose it), so it is written "\;".
QString tmuxArgument(const QString &text);

// The name tmux (3.3) keeps for a session created with `tmuxFormatLiteral(name)`, which is also
// what list-sessions prints: a run of '#' before '[' stays doubled (the format keeps styles), ':'
// and '.' become '_', and it escapes backslashes, a '$' before a letter, '_' or '{', controls in C
// style or octal, and every character without a terminal width (C1 controls, line and paragraph
// separators, noncharacters, unassigned code points) as octal UTF-8 bytes.
QString tmuxStoredName(const QString &name);

// A name to give new-session or attach for a session read back from list-sessions: tmux's escapes
// undone, so that tmuxStoredName of it is the listed name again.
QString tmuxGivenName(const QString &listedName);

// Exact-match targets (a bare name would also match a longer session name it prefixes): the form
// for commands taking a session (attach, kill-session, list-clients, has-session, rename-session),
// and the form for those taking a window or pane (set, display-message). `name` is a name as
// given to new-session (a canonical session name).
QString tmuxSessionTarget(const QString &name);
QString tmuxWindowTarget(const QString &name);

// The same targets for a name read back from list-sessions, which is already in tmux's form.
QString tmuxListedSessionTarget(const QString &listedName);
QString tmuxListedWindowTarget(const QString &listedName);
