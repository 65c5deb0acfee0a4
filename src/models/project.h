#pragma once
#include <QString>

// A folder that opens as a tab, with the tmux session that holds its work.
struct Project {
    QString name;
    QString path;
    QString tmux;

    friend bool operator==(const Project &, const Project &) = default;
};

// The folder's canonical tmux session name: "ot-", the sanitised last path segment, "-", and the
// 64-bit FNV-1a hash of the normalised path in 16 lower-case hex digits. Every client of the same
// tmux server must compute exactly the same name, or one folder ends up with two sessions.
QString tmuxSessionForPath(const QString &path);

// A project record for a folder, named after its last segment, on its canonical session.
Project projectForPath(const QString &path);

namespace session_names {
QString _normalizePath(const QString &path);
QString _sanitize(const QString &segment);
QString _fnv1aHex(const QString &text);
}
