#pragma once
// One `tmux list-sessions -F` over a host's shell, read record by record. tmux gives every field
// of every session in one command, so a listing costs one round trip whatever the number of
// sessions, and no session name ever passes through the shell's word splitting.

#include <QString>
#include <functional>
#include <qcoro/qcorotask.h>

// Runs a shell script on a host and completes with its standard output (HostShell::run, locally
// or through a server's connection). Throws when the script cannot be run.
using ShellRun = std::function<QCoro::Task<QString>(QString script)>;

// Lists every session with `fields` (a tmux format, e.g. "#{session_name}|#{session_attached}")
// and gives one line per session, in tmux's order. A field can hold a line break (a folder's
// name can): each record is begun by a random mark that no folder can hold, and a record whose
// text spans several lines is left out, since its fields can no longer be told apart.
QCoro::Task<QString> listSessionRecords(ShellRun run, QString fields);

// A numeric field of a record (a time in seconds, a count): 0 when it is not a decimal number.
qint64 listedNumber(QStringView field);

// The records of an output whose every record begins with `mark`, one line each and without the
// mark, as above.
QString wholeRecords(const QString &output, const QString &mark);
