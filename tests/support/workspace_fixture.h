#pragma once
// One workspace model for a test: its own preferences file, the model with its periodic work
// stopped, and the sessions of its tabs, fake (nothing runs) or real (tmux through the login shell).

#include "workspace/app_state.h"

#include <QTemporaryDir>
#include <memory>

class FakeTmuxSession;
class ProcessRunner;
class SecureStore;
class Settings;

class WorkspaceFixture {
public:
    enum class Tabs { Fake, Real };

    // `shellRunner` runs the model's local shells (listings, Git); the real shell when null.
    // `store` keeps the saved servers and passwords (the shared store when null).
    explicit WorkspaceFixture(Tabs tabs = Tabs::Fake, ProcessRunner *shellRunner = nullptr,
                              SecureStore *store = nullptr);
    ~WorkspaceFixture();

    Settings &settings() const { return *_settings; }
    AppState &state() const { return *_state; }
    QString dir() const { return _dir.path(); }
    QString prefsFile() const { return _dir.filePath(QStringLiteral("prefs.ini")); }

    // What the fake sessions made from now on answer to the takeover probe.
    void setOtherClient(bool otherClient) { *_otherClient = otherClient; }
    FakeTmuxSession *fakeTab(int index) const;

    // A server section on a connection that is not connected (its commands go to `runner` when given).
    ConnectionViewPtr addServer(const QString &id, const QString &projectsRoot, ProcessRunner *runner = nullptr);

private:
    QTemporaryDir _dir;
    std::unique_ptr<Settings> _settings;
    std::shared_ptr<bool> _otherClient = std::make_shared<bool>(false);
    std::unique_ptr<AppState> _state;
};
