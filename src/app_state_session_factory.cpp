// The real session behind a tab: tmux through the login shell, in a pseudo-terminal.
#include "app_state.h"

#if __has_include("services/pty_tmux_session.h")
#include "services/pty_tmux_session.h"
#define KESTRUNE_HAVE_PTY_SESSION 1
#endif

AppState::SessionFactory AppState::defaultSessionFactory()
{
#ifdef KESTRUNE_HAVE_PTY_SESSION
    return [](ConnectionViewPtr view, const Project &project) -> TmuxSession * {
        return PtyTmuxSession::local(project, view->tmuxAvailable);
    };
#else
    return {};
#endif
}
