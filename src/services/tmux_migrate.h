#pragma once
// Renaming the tmux sessions of an older naming scheme ("ot-" names without the path hash) to
// their folder's canonical name, so that the work inside them is found again. When several compete
// for one name, one takes it and the others are reported as duplicates (orphans).

#include "services/tmux_listing.h"

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

struct TmuxMigrationResult {
    int renameCount = 0;
    QStringList orphans; // listed names, left as they were
};

// Lists the host's sessions and renames the legacy ones in one script; nothing else runs when no
// renaming is needed. Throws when a script cannot be run.
QCoro::Task<TmuxMigrationResult> migrateTmuxSessions(ShellRun run);

namespace tmux_migrate {

struct LiveSession {
    QString name;
    QString path;
    int attached = 0;
    qint64 activity = 0;
};

// A hyphen, 16 lower-case hex digits and an optional "-<n>" at the end of the name.
const QRegularExpression &_canonicalFormat();

// The "ot-" sessions of a listing, one line each: name|path|attached|activity; a path may hold "|".
QList<LiveSession> _parse(const QString &output);

} // namespace tmux_migrate
