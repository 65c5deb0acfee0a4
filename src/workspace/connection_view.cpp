/*
 * Builds the connection views and changes their state: the two factories reach the private
 * constructor, and each setter stores its value and emits changed only when it differs, while the
 * two toggles always emit. A listener to changed therefore hears every edit of a view, including
 * edits of its project list.
 */
#include "workspace/connection_view.h"

#include "services/ssh_connection.h"

std::shared_ptr<ConnectionView> ConnectionView::local()
{
    // The local view has no profile and no connection, which is what makes isLocal true; its id is
    // the one Connections treats as this computer.
    return std::shared_ptr<ConnectionView>(new ConnectionView(QStringLiteral("local"), std::nullopt, nullptr));
}

std::shared_ptr<ConnectionView> ConnectionView::remote(std::shared_ptr<SshConnection> connection)
{
    // The profile is copied before the connection is moved into the constructor, and its id
    // becomes the view's id.
    const SshProfile profile = connection->profile();
    return std::shared_ptr<ConnectionView>(new ConnectionView(profile.id, profile, std::move(connection)));
}

ConnectionView::ConnectionView(QString id, std::optional<SshProfile> profile, std::shared_ptr<SshConnection> connection)
    : _id(std::move(id)), _profile(std::move(profile)), _connection(std::move(connection)),
      _ready(new ReadyGate(this)), _projects(new ProjectList(this))
{
    connect(_projects, &ProjectList::changed, this, &ConnectionView::changed);
}

void ConnectionView::setTmuxAvailable(bool available)
{
    if (available == _tmuxAvailable)
        return;
    _tmuxAvailable = available;
    emit changed();
}

void ConnectionView::toggleSection()
{
    _sectionExpanded = !_sectionExpanded;
    emit changed();
}

void ConnectionView::toggleHiddenGroup()
{
    _showHidden = !_showHidden;
    emit changed();
}

void ConnectionView::setLiveSessions(QSet<QString> live)
{
    // Equal sets emit nothing, so listing the same live sessions twice notifies once.
    if (live == _liveSessions)
        return;
    _liveSessions = std::move(live);
    emit changed();
}

void ConnectionView::setRingingSessions(QSet<QString> ringing)
{
    if (ringing == _ringingSessions)
        return;
    _ringingSessions = std::move(ringing);
    emit changed();
}

void ConnectionView::setOrphans(QStringList orphans)
{
    if (orphans == _orphans)
        return;
    _orphans = std::move(orphans);
    emit changed();
}
