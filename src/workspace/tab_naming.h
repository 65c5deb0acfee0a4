#pragma once
// What identifies a tab and what it shows: its connection id and key, its group, its label and
// the path of its tooltip. The custom labels and the projects roots live in Settings.

#include <QString>
#include <QStringList>
#include <optional>

class Settings;
class TmuxSession;

// "local", or the id of the tab's server profile.
QString connectionIdOf(const TmuxSession *session);
// Connection id, "::", tmux session name: the key of custom labels and notifications.
QString tabKeyOf(const TmuxSession *session);
// The folders between `root` and the project at `path`; empty directly under the root, outside
// it, or without a root.
QStringList relativeParentSegments(const QString &root, const QString &path);

class TabNaming {
public:
    explicit TabNaming(Settings &settings) : _settings(settings) {}

    // The custom label when there is one, else "group / name" or the name.
    QString labelOf(const TmuxSession *session) const;
    bool hasCustomLabel(const TmuxSession *session) const;
    // None or a blank label removes the custom label.
    void rename(const TmuxSession *session, const std::optional<QString> &label);
    // The project's path from its root's last folder on ("projets/clients/acme").
    QString displayPathOf(const TmuxSession *session) const;
    // The first folder between the root and the project, if any.
    std::optional<QString> parentGroupOf(const TmuxSession *session) const;

private:
    // The server's projects root, or the first local root holding the project; empty if none.
    QString _rootOf(const TmuxSession *session) const;

    Settings &_settings;
};
