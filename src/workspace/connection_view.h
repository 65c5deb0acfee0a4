#pragma once
// One connection's section of the workspace: this computer ("local") or one joined server.

#include "util/ready_gate.h"
#include "models/git_info.h"
#include "models/project.h"
#include "models/ssh_profile.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>
#include <memory>
#include <optional>

class SshConnection;

struct ConnectionView {
    static std::shared_ptr<ConnectionView> local();
    static std::shared_ptr<ConnectionView> remote(std::shared_ptr<SshConnection> connection);

    QString id;
    std::optional<SshProfile> profile;
    std::shared_ptr<SshConnection> connection;
    bool tmuxAvailable = true;
    bool sectionExpanded = true;
    bool showHidden = false;
    QList<Project> projects;
    QStringList favorites; // insertion-ordered set of project names
    QStringList hidden;    // insertion-ordered set of project names
    QSet<QString> liveSessions;
    QStringList orphans;
    QHash<QString, GitInfo> gitInfo;      // by project path
    QSet<QString> expanded;               // project paths
    QHash<QString, QList<Project>> subprojectLists; // by project path
    std::shared_ptr<ReadyGate> ready = std::make_shared<ReadyGate>();

    bool isLocal() const { return !connection; }

    // The project lists the sidebar draws (connection_view_projects.cpp).
    QList<Project> projectsSorted() const;  // favourites first, then by name ignoring case
    QList<Project> visibleProjects() const; // projectsSorted without the hidden names
    QList<Project> hiddenProjects() const;  // the hidden ones, by name ignoring case
};

using ConnectionViewPtr = std::shared_ptr<ConnectionView>;
