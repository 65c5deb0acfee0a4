/*
 * Builds the workspace model for a test. Settings are backed by an INI file in the fixture's
 * temporary folder, and the model runs on the fixture's manual clock. Fake tabs come from a
 * session factory that reads a shared flag. Helpers reach the fake sessions, play out an agent
 * finishing, and add remote servers that are never connected.
 */
#include "workspace_fixture.h"

#include "fake_tmux_session.h"
#include "services/settings.h"
#include "services/ssh_connection.h"

#include <QSettings>

WorkspaceFixture::WorkspaceFixture(Tabs tabs, ProcessRunner *shellRunner, SecureStore *store,
                                   AppNotifications *notifications, bool periodicWork)
{
    // prefsFile() lies inside _dir, which is declared before _settings and so already exists here.
    _settings = std::make_unique<Settings>(std::make_unique<QSettings>(prefsFile(), QSettings::IniFormat));
    _settings->load();
    AppStateOptions options;
    options.shellRunner = shellRunner;
    options.clock = &_clock;
    options.notifications = notifications;
    options.startTimers = periodicWork;
    options.secureStore = store;
    if (tabs == Tabs::Fake) {
        // Captures the shared_ptr by value and reads the flag each time a session is made. A
        // setOtherClient call therefore affects only sessions made afterward.
        options.sessionFactory = [otherClient = _otherClient](ConnectionViewPtr view, const Project &project) {
            auto *session = new FakeTmuxSession(project, view->connection());
            session->otherClient = *otherClient;
            return static_cast<TmuxSession *>(session);
        };
    }
    _state = std::make_unique<AppState>(*_settings, std::move(options));
}

WorkspaceFixture::~WorkspaceFixture() = default;

// The cast is only meaningful for a fixture built with Tabs::Fake.
FakeTmuxSession *WorkspaceFixture::fakeTab(int index) const
{
    return static_cast<FakeTmuxSession *>(_state->sessions().at(index));
}

void WorkspaceFixture::agentFinishes(TmuxSession *session)
{
    // Advances the clock first, so this finish falls outside the debounce of any earlier one.
    _clock.advance(ActivityTracker::kFinishDebounce);
    emit session->inputSent();
    emit session->bellRang();
    _clock.advance(ActivityTracker::kConfirmationDelay);
}

ConnectionViewPtr WorkspaceFixture::addServer(const QString &id, const QString &projectsRoot, ProcessRunner *runner)
{
    // Returns the existing view for a known id, so a repeated call adds no second connection.
    if (ConnectionViewPtr known = _state->viewById(id))
        return known;
    SshProfile profile;
    profile.id = id;
    profile.name = id;
    profile.host = QStringLiteral("example.org");
    profile.projectsRoot = projectsRoot;
    auto view = ConnectionView::remote(std::make_shared<SshConnection>(profile, runner));
    _state->addConnection(view);
    return view;
}
