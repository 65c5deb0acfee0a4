#pragma once
// One workspace model for a test: its own preferences file, the model on a clock the test moves
// (its periodic work stopped unless asked for), and the sessions of its tabs, fake (nothing runs)
// or real (tmux through the login shell).

#include "manual_clock.h"
#include "workspace/app_state.h"

#include <QTemporaryDir>
#include <memory>

class AppNotifications;
class FakeTmuxSession;
class ProcessRunner;
class SecureStore;
class Settings;

class WorkspaceFixture {
public:
    enum class Tabs { Fake, Real };

    // `shellRunner` runs the model's local shells (listings, Git); the real shell when null.
    // `store` keeps the saved servers and passwords (the shared store when null).
    // `notifications`: where "Agent terminé" goes (the program's, never initialised, when null).
    // `periodicWork`: the idle check and the live-session refresh run on the fixture's clock.
    explicit WorkspaceFixture(Tabs tabs = Tabs::Fake, ProcessRunner *shellRunner = nullptr,
                              SecureStore *store = nullptr, AppNotifications *notifications = nullptr,
                              bool periodicWork = false);
    ~WorkspaceFixture();

    Settings &settings() const { return *_settings; }
    AppState &state() const { return *_state; }
    ManualClock &clock() { return _clock; }
    QString dir() const { return _dir.path(); }
    QString prefsFile() const { return _dir.filePath(QStringLiteral("prefs.ini")); }

    // What the fake sessions made from now on answer to the takeover probe.
    void setOtherClient(bool otherClient) { *_otherClient = otherClient; }
    FakeTmuxSession *fakeTab(int index) const;
    // The agent in a fake background tab was sent a line, then rang the bell, and the confirmation
    // delay went by: the tab is marked as the user would find it (past any earlier finish's debounce).
    void agentFinishes(TmuxSession *session);

    // A server section on a connection that is not connected (its commands go to `runner` when given).
    ConnectionViewPtr addServer(const QString &id, const QString &projectsRoot, ProcessRunner *runner = nullptr);

private:
    QTemporaryDir _dir;
    std::unique_ptr<Settings> _settings;
    std::shared_ptr<bool> _otherClient = std::make_shared<bool>(false);
    ManualClock _clock;
    std::unique_ptr<AppState> _state;
};
