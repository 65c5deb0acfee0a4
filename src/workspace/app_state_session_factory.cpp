// The real session behind a tab: tmux through the login shell, in a pseudo-terminal.
#include "workspace/app_state.h"

#include "services/pty_tmux_session.h"

AppState::SessionFactory AppState::defaultSessionFactory()
{
    return [](ConnectionViewPtr view, const Project &project) -> TmuxSession * {
        // Tabs on servers arrive with the connections of the workspace.
        if (!view->isLocal())
            return nullptr;
        return PtyTmuxSession::local(project, view->tmuxAvailable);
    };
}
