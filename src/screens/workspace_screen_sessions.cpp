// The session picker's flows: listing a folder's sessions on demand, and opening what the user
// picks (an existing session, or a fresh one on a free name).
#include "screens/workspace_screen.h"

#include "util/tmux_text.h"
#include "widgets/session_picker_dialog.h"


std::shared_ptr<const QString> WorkspaceScreen::_claimFolder(const ConnectionViewPtr &view, const QString &path)
{
    const QString key = view->id() + QStringLiteral("::") + path;
    if (_pickingFolders.contains(key))
        return nullptr;
    _pickingFolders.insert(key);
    QPointer<WorkspaceScreen> self(this);
    return std::shared_ptr<const QString>(new QString(key), [self](const QString *claimed) {
        if (self)
            self->_pickingFolders.remove(*claimed);
        delete claimed;
    });
}

QCoro::Task<> WorkspaceScreen::showSessions(ConnectionViewPtr view, Project project)
{
    const auto claim = _claimFolder(view, project.path);
    if (!claim)
        co_return;
    QPointer<WorkspaceScreen> self(this);
    const QList<FolderSession> sessions = co_await _state.folderSessions(view, project.path);
    if (!self)
        co_return;
    co_await _runSessionPicker(view, project, sessions);
}

QCoro::Task<> WorkspaceScreen::_runSessionPicker(ConnectionViewPtr view, Project project, QList<FolderSession> sessions)
{
    QPointer<WorkspaceScreen> self(this);
    AppState *state = &_state;
    auto kill = [state, view](QString name) { return state->killSession(view, std::move(name)); };
    auto reload = [state, view, path = project.path] { return state->folderSessions(view, path); };
    const std::optional<SessionPickResult> choice = co_await showSessionPicker(this, kill, reload, project.name, sessions);
    if (!self || !choice)
        co_return;
    // A listed name is turned back into the name tmux was given, which the tab's scripts expect.
    Project chosen = choice->fresh ? _state.freshSessionFor(view, project)
                                   : Project{project.name, project.path, tmuxGivenName(choice->name.value_or(QString()))};
    co_await _state.openProject(view, std::move(chosen), _takeoverQuestion());
}
