// Opening a folder through its tmux sessions: listed first, then opened at once when only the
// canonical one can run there, else (or on demand) shown in the session picker, whose choice
// (an existing session, or a fresh one on a free name) is opened.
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
    QPointer<WorkspaceScreen> self(this);
    co_await _listAndPick(std::move(view), std::move(project), true);
    if (self)
        returnKeyboard();
}

QCoro::Task<> WorkspaceScreen::_listAndPick(ConnectionViewPtr view, Project project, bool alwaysPick)
{
    const auto claim = _claimFolder(view, project.path);
    if (!claim)
        co_return;
    QPointer<WorkspaceScreen> self(this);
    const QList<FolderSession> sessions = co_await _state.folderSessions(view, project.path);
    if (!self)
        co_return;
    // Listed names are in tmux's stored form.
    const QString canonical = tmuxStoredName(tmuxSessionForPath(project.path));
    const bool onlyCanonical = sessions.isEmpty() || (sessions.size() == 1 && sessions.first().name == canonical);
    if (onlyCanonical && !alwaysPick) {
        std::optional<AsyncQuestion> confirm = _takeoverQuestion();
        co_await _state.openProject(view, project, std::move(confirm));
    } else {
        co_await _runSessionPicker(view, project, sessions);
    }
}

QCoro::Task<> WorkspaceScreen::_runSessionPicker(ConnectionViewPtr view, Project project, QList<FolderSession> sessions)
{
    QPointer<WorkspaceScreen> self(this);
    AppState *state = &_state;
    SessionPickerDialog::KillAction kill = [state, view](QString name) { return state->killSession(view, std::move(name)); };
    SessionPickerDialog::ReloadAction reload = [state, view, path = project.path] { return state->folderSessions(view, path); };
    // Listed names are in tmux's stored form; a tab holds the name tmux was given.
    SessionPickerDialog::OpenHere openHere = [state, view](const QString &name) {
        return state->tabIndexFor(view->id(), tmuxGivenName(name)) >= 0;
    };
    const std::optional<SessionPickResult> choice = co_await showSessionPicker(
        this, std::move(kill), std::move(reload), project.name, std::move(sessions), std::move(openHere));
    if (!self || !choice)
        co_return;
    // A listed name is turned back into the name tmux was given, which the tab's scripts expect.
    Project chosen = choice->fresh ? _state.freshSessionFor(view, project)
                                   : Project{project.name, project.path, tmuxGivenName(choice->name.value_or(QString()))};
    std::optional<AsyncQuestion> confirm = _takeoverQuestion();
    co_await _state.openProject(view, std::move(chosen), std::move(confirm));
}
