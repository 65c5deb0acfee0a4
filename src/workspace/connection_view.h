#pragma once
// One connection's section of the workspace: this computer ("local") or one joined server, with
// what is known of its tmux sessions and its projects.

#include "models/ssh_profile.h"
#include "util/ready_gate.h"
#include "workspace/project_list.h"

#include <QObject>
#include <QSet>
#include <QStringList>
#include <memory>
#include <optional>

class SshConnection;

class ConnectionView : public QObject {
    Q_OBJECT
public:
    static std::shared_ptr<ConnectionView> local();
    static std::shared_ptr<ConnectionView> remote(std::shared_ptr<SshConnection> connection);

    // "local", or the id of the server's profile.
    const QString &id() const { return _id; }
    const std::optional<SshProfile> &profile() const { return _profile; }
    const std::shared_ptr<SshConnection> &connection() const { return _connection; }
    bool isLocal() const { return !_connection; }

    // Whether tabs on this host run tmux (a plain login shell otherwise).
    bool tmuxAvailable() const { return _tmuxAvailable; }
    void setTmuxAvailable(bool available);
    // The sidebar's folding of the section and of its hidden group.
    bool sectionExpanded() const { return _sectionExpanded; }
    void toggleSection();
    bool showHidden() const { return _showHidden; }
    void toggleHiddenGroup();
    // The "ot-" tmux sessions alive on the host, as last listed.
    const QSet<QString> &liveSessions() const { return _liveSessions; }
    void setLiveSessions(QSet<QString> live);
    // Those of them that rang a bell nobody has seen yet (tmux's alert flag).
    const QSet<QString> &ringingSessions() const { return _ringingSessions; }
    void setRingingSessions(QSet<QString> ringing);
    // Duplicate sessions of one folder, found by the last session-name migration.
    const QStringList &orphans() const { return _orphans; }
    void setOrphans(QStringList orphans);
    // Closed while the host's session-name migration runs; opening a tab waits for it.
    ReadyGate &ready() const { return *_ready; }

    ProjectList &projects() { return *_projects; }
    const ProjectList &projects() const { return *_projects; }

signals:
    void changed();

private:
    ConnectionView(QString id, std::optional<SshProfile> profile, std::shared_ptr<SshConnection> connection);

    const QString _id;
    const std::optional<SshProfile> _profile;
    const std::shared_ptr<SshConnection> _connection;
    bool _tmuxAvailable = true;
    bool _sectionExpanded = true;
    bool _showHidden = false;
    QSet<QString> _liveSessions;
    QSet<QString> _ringingSessions;
    QStringList _orphans;
    ReadyGate *_ready;
    ProjectList *_projects;
};

using ConnectionViewPtr = std::shared_ptr<ConnectionView>;
