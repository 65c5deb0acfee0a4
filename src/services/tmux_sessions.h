#pragma once
// The tmux sessions of one folder on a host: sessions opened with "Ouvrir une autre session ici",
// left over from older naming schemes or made from another device. A session belongs to the
// folder its active pane is in now.

#include "services/tmux_listing.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

struct FolderSession {
    QString name; // as tmux lists it (tmuxStoredName of the name it was given)
    QString path;
    QDateTime created;
    int attached = 0;
    QDateTime lastActivity;
    QString command;

    // Something other than a shell runs in it: an agent, an editor, a build.
    bool looksBusy() const;

    friend bool operator==(const FolderSession &, const FolderSession &) = default;
};

// The fields of a listing, in the order parseSessions reads them.
inline constexpr char kFolderSessionFields[] =
    "#{session_name}|#{pane_current_path}|#{session_created}|#{session_attached}|#{session_activity}|#{pane_current_command}";

// The "ot-" sessions of a listing, one line each: name|path|created|attached|activity|command.
// Lines that cannot be read are skipped; a path may hold "|".
QList<FolderSession> parseSessions(const QString &output);

// The sessions whose active pane is in `folder` exactly, most recent activity first.
QCoro::Task<QList<FolderSession>> sessionsForFolder(ShellRun run, QString folder);
