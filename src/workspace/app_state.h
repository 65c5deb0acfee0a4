#pragma once
// The workspace model's façade: the operations screens and menus call, over the models it owns
// (the connections, the strip of open tabs, the activity of each tab; each connection holds its
// projects). Every model notifies its changes; `changed` repeats them, and screens redraw on it.
// The operations are spread over app_state_<feature>.cpp.

#include "models/project.h"
#include "services/live_sessions.h"
#include "services/tmux_session.h"
#include "services/tmux_sessions.h"
#include "services/upload_progress.h"
#include "workspace/activity_tracker.h"
#include "workspace/connections.h"
#include "workspace/open_tabs.h"
#include "workspace/reconnections.h"
#include "workspace/server_profiles.h"
#include "workspace/tab_naming.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class AppNotifications;
class HostShell;
class ProcessRunner;
class SecureStore;
class Settings;
class SshConnection;
class TerminalIntegration;

// An awaitable yes/no question (the takeover confirmation); a dismissed dialog answers false.
using AsyncQuestion = std::function<QCoro::Task<bool>()>;
// Whether to close a tab without tmux whose shell runs the named program (ending it); a dismissed
// dialog answers false.
using CloseQuestion = std::function<QCoro::Task<bool>(QString program)>;

// Makes the session object of a tab; the model takes ownership of what it returns (null: no tab).
using SessionFactory = std::function<TmuxSession *(ConnectionViewPtr view, const Project &project)>;

// What the model is built with; tests and benchmarks choose their own.
struct AppStateOptions {
    // The real tmux-backed session when unset.
    SessionFactory sessionFactory;
    // Runs this computer's login shells (listings, Git); the system's when null.
    ProcessRunner *shellRunner = nullptr;
    // The time of the activity rules and of the periodic work; the system's when null.
    Clock *clock = nullptr;
    // Where "Agent terminé" goes and clicks come from; the program's when null.
    AppNotifications *notifications = nullptr;
    // The periodic work: the idle check every 2 s, the refresh of the live tmux sessions every 8 s.
    bool startTimers = true;
    // The saved servers, their passwords and the active profile; the shared store when null.
    SecureStore *secureStore = nullptr;
};

class AppState : public QObject {
    Q_OBJECT
public:
    using Options = AppStateOptions;

    static AppState &instance();
    // A separate model for tests and benchmarks, on its own Settings.
    explicit AppState(Settings &settings, Options options = {}, QObject *parent = nullptr);
    ~AppState() override;

    Settings &settings() const { return _settings; }
    // Where the real sessions send the clipboard, bell and title; none until the desktop is there.
    void setTerminalIntegration(TerminalIntegration *integration) { _integration = integration; }
    const ActivityTracker &activity() const { return _activity; }

    // ---- connections (app_state_connections.cpp) ---------------------------------------------
    const QList<ConnectionViewPtr> &connections() const { return _connections.all(); }
    ConnectionViewPtr localView() const { return _connections.localView(); }
    ConnectionViewPtr viewById(const QString &id) const { return _connections.viewById(id); }
    // A joined server's section, after the others; false when its id is already listed.
    bool addConnection(ConnectionViewPtr view);
    // What becomes of a leaving server's tabs: forgotten (the user's "Déconnecter"), or stored to
    // come back when it joins again (its connection ended for another reason).
    enum class ServerTabs { Forget, KeepForNextJoin };
    // Closes the server's tabs (not remembered among the closed tabs), removes its section and
    // ends its connection.
    QCoro::Task<> disconnectConnection(QString id, ServerTabs tabs = ServerTabs::Forget);
    QColor connectionColor(const QString &connectionId) const { return _connections.colorOf(connectionId); }

    // ---- servers joining the workspace (app_state_servers.cpp) -------------------------------
    SecureStore &secureStore() const { return *_store; }
    // The saved servers as last loaded, and why the last join failed.
    const QList<SshProfile> &profiles() const { return _servers.all(); }
    const std::optional<QString> &connectionError() const { return _servers.connectionError(); }
    // Reads the saved servers again; a failure of the secret store reaches the caller.
    QCoro::Task<> loadProfiles();
    // A logged-in server joins: its section with its projects, its live sessions, its tabs of the
    // last run. False on failure, with `connectionError` set, no section left and the master ended.
    QCoro::Task<bool> adoptConnection(std::shared_ptr<SshConnection> connection, SshProfile profile);
    // "local" is always live.
    bool isConnectionLive(const QString &id) const { return viewById(id) != nullptr; }
    // The connection of a joined server; null for "local" and servers that are not joined.
    std::shared_ptr<SshConnection> liveConnection(const QString &id) const;
    QColor sessionColor(const TmuxSession *session) const;
    // The live tmux sessions of every connection, one after the other.
    QCoro::Task<> refreshLiveSessions();

    // ---- lost server connections (app_state_reconnect.cpp) -----------------------------------
    // A server tab kept after its connection was lost, waiting to attach again.
    bool isTabLost(const TmuxSession *session) const { return _reconnect.isLost(session); }
    // Where a server is in getting its connection back; nothing when it is not lost.
    std::optional<ServerLink> serverLinkOf(const QString &connectionId) const { return _reconnect.linkOf(connectionId); }
    // How long that server waits before its next try, while it waits.
    std::optional<std::chrono::milliseconds> reconnectWaitOf(const QString &connectionId) const
    {
        return _reconnect.pendingWait(connectionId);
    }
    // Tries that server's connection at once (after the user logged in again, say).
    void reconnectNow(const QString &connectionId);
    // The system reports the network back: every server waiting for it tries at once.
    void networkCameBack();

    // ---- tabs (app_state_tabs.cpp) ------------------------------------------------------------
    const QList<TmuxSession *> &sessions() const { return _tabs.sessions(); }
    int activeIndex() const { return _tabs.activeIndex(); }
    TmuxSession *activeSession() const { return _tabs.activeSession(); }
    const QList<ClosedTab> &closedTabs() const { return _tabs.closedTabs(); }
    int tabIndexFor(const QString &connectionId, const QString &tmux) const { return _tabs.indexFor(connectionId, tmux); }
    // The tab shows before its program does: until tmux has attached (or a plain shell has said
    // something) it is connecting, and if it ends then, `notice` says why.
    bool isTabConnecting(const TmuxSession *session) const { return _tabs.isConnecting(session); }
    // The first tab of this connection on this folder, whatever its tmux session; -1 if none.
    int tabIndexForPath(const ConnectionViewPtr &view, const QString &path) const;

    QCoro::Task<> openProject(ConnectionViewPtr view, Project project,
                              std::optional<AsyncQuestion> confirmTakeover = std::nullopt);
    void selectTab(int index);
    QCoro::Task<> closeSession(QPointer<TmuxSession> session, bool remember = false);
    // The user closes a tab (its close icon, its menu, the keys): remembered for reopening. A tab
    // without tmux whose shell runs a program asks first, through the close question.
    QCoro::Task<> closeTab(QPointer<TmuxSession> session);
    // The window's question; without one, tabs close without asking.
    void setCloseQuestion(CloseQuestion question) { _closeQuestion = std::move(question); }
    QCoro::Task<> reopenLastClosedTab();
    void reorderSession(int from, int to);
    QCoro::Task<> restoreOpenTabs(ConnectionViewPtr view);
    // Quitting: the tab clients end, the stored tabs and the tmux sessions stay for the next run.
    void releaseTabs() { _tabs.releaseAll(); }

    // ---- labels, paths and groups (tab_naming.h) ----------------------------------------------
    void renameSession(TmuxSession *session, const std::optional<QString> &label) { _naming.rename(session, label); }
    QString tabLabelOf(const TmuxSession *session) const { return _naming.labelOf(session); }
    bool hasCustomLabel(const TmuxSession *session) const { return _naming.hasCustomLabel(session); }
    QString displayPathOf(const TmuxSession *session) const { return _naming.displayPathOf(session); }
    std::optional<QString> parentGroupOf(const TmuxSession *session) const { return _naming.parentGroupOf(session); }

    // ---- the tmux sessions of a folder, legacy names (app_state_sessions.cpp) ----------------
    // Empty when tmux is missing on the host or the listing failed.
    QCoro::Task<QList<FolderSession>> folderSessions(ConnectionViewPtr view, QString path);
    // The folder's sessions are being listed (a click on it was taken; on a slow server, seconds).
    bool isListingSessions(const ConnectionViewPtr &view, const QString &path) const;
    // The project on a session name that no live session nor tab of this connection uses.
    Project freshSessionFor(const ConnectionViewPtr &view, const Project &project) const;
    // A new tab on the project's session name with the first "-<n>" no tab of this connection uses.
    QCoro::Task<> openAnotherSession(ConnectionViewPtr view, Project project);
    // Closes the tabs that show it (not remembered) and ends the tmux session; `name` as listed.
    QCoro::Task<> killSession(ConnectionViewPtr view, QString name);
    // Gives the host's legacy sessions their canonical names; tabs on the connection wait for it.
    QCoro::Task<> migrateSessionNames(ConnectionViewPtr view);

    // ---- tmux availability and banners (app_state_banners.cpp) -------------------------------
    // Looks for tmux through this computer's login shell and records the answer on the local
    // section; tabs opened from then on run tmux, or a plain login shell without it.
    QCoro::Task<> detectLocalTmux();
    bool remoteTmuxMissing() const;
    QStringList orphanSessions() const;
    void dismissOrphans();

    // ---- projects (app_state_projects.cpp) ----------------------------------------------------
    QCoro::Task<> refreshProjects();
    QCoro::Task<> refreshConnection(ConnectionViewPtr view);
    QCoro::Task<> toggleFavorite(ConnectionViewPtr view, QString name);
    QCoro::Task<> setHidden(ConnectionViewPtr view, Project project, bool hide);
    QCoro::Task<> toggleExpand(ConnectionViewPtr view, Project project);
    bool isExpanded(const ConnectionViewPtr &view, const Project &project) const;
    std::optional<QList<Project>> subprojectsOf(const ConnectionViewPtr &view, const Project &project) const;
    void toggleSection(const ConnectionViewPtr &view) { view->toggleSection(); }
    void toggleHiddenGroup(const ConnectionViewPtr &view) { view->toggleHiddenGroup(); }
    // A live tmux session or an open tab of this connection uses the project's tmux name.
    bool isProjectOpen(const ConnectionViewPtr &view, const Project &project) const;
    bool isProjectActive(const ConnectionViewPtr &view, const Project &project) const;
    // The project's tab waits for attention (its agent finished unseen) or, with no tab open on it,
    // its tmux session rang a bell that nobody has seen (app_state_activity.cpp).
    bool hasAttention(const ConnectionViewPtr &view, const Project &project) const;

    // ---- git (app_state_git.cpp) --------------------------------------------------------------
    // Without paths: the view's top-level projects. Swallows every failure.
    QCoro::Task<> refreshGitInfo(ConnectionViewPtr view, std::optional<QStringList> paths = std::nullopt);
    std::optional<GitInfo> gitInfoFor(const ConnectionViewPtr &view, const Project &project) const;

    // ---- upload (app_state_upload.cpp) --------------------------------------------------------
    // Copies a file into the project of the tab it was dropped, picked or pasted on (its Upload
    // folder, here or on its server), and gives the copy's path relative to the project; none
    // when that tab has been closed. Fails with a UserFacingError (an SshException for a server,
    // `uploadRefusal` when its connection is lost), and refuses a name holding a control character.
    QCoro::Task<std::optional<QString>> uploadToTab(QPointer<TmuxSession> tab, QString fileName, QString sourcePath,
                                                    UploadProgress progress = {});
    // Why nothing can go into the tab's project now (its server's connection is lost); nothing
    // when uploads can go there.
    std::optional<QString> uploadRefusal(const TmuxSession *tab) const;
    // Uploads the clipboard's image into the project of the tab it was pasted in and types its
    // path there. False when the clipboard was left alone (no tab, no image): the caller then
    // pastes its text. A failure is told through `notice` and still answers true.
    QCoro::Task<bool> tryPasteImage(QPointer<TmuxSession> tab);
    // "image-", the milliseconds since 1970, ".png".
    static QString pastedImageName(qint64 msecsSinceEpoch);

signals:
    void changed();
    // A tab was selected, by any means, also when it already was the active one.
    void tabSelected(int index);
    // A message for the user that no model state carries (a tab closed by a lost connection).
    void notice(const QString &message);

private:
    TmuxSession *_makeSession(const ConnectionViewPtr &view, const Project &project);
    // Still there after a wait: this model's view of that id, listed.
    bool _isListed(const ConnectionViewPtr &view) const { return _connections.isListed(view); }
    QCoro::Task<> _openNew(ConnectionViewPtr view, Project project, std::optional<AsyncQuestion> confirmTakeover);
    QCoro::Task<> _handleSessionExit(QPointer<TmuxSession> session);
    void _noteConnected(TmuxSession *session);
    // "« demo » n'a pas pu s'ouvrir : " and the last thing its terminal showed.
    QString _failedOpeningText(const TmuxSession *session) const;
    // True when the tab's child ended with its server connection and the tab stays to attach again.
    QCoro::Task<bool> _keepIfConnectionLost(QPointer<TmuxSession> session);
    QCoro::Task<> _attemptReconnect(QString connectionId);
    enum class LiveListing { Fresh, SkipWhenBusy };
    // Lists the view's live tmux sessions: `Fresh` waits for a listing under way and lists again,
    // `SkipWhenBusy` does nothing while one is under way.
    QCoro::Task<> _refreshLive(ConnectionViewPtr view, LiveListing when = LiveListing::Fresh);
    // The periodic refresh: every connection's listing started on its own.
    void _refreshLiveInBackground();
    // Closes the tabs of one connection, in tab order, without remembering them.
    QCoro::Task<> _closeTabsOf(QString connectionId);
    QCoro::Task<> _abandonJoin(ConnectionViewPtr view, std::shared_ptr<SshConnection> connection, QString error);
    QCoro::Task<> _killTmuxSession(ConnectionViewPtr view, QString name);

    // ---- activity (app_state_activity.cpp) ----------------------------------------------------
    // The session's input, output and bell feed the activity rules.
    void _wireActivity(TmuxSession *session);
    void _handleInput(TmuxSession *session);
    void _handleActivity(TmuxSession *session, const QString &text);
    void _handleFinished(TmuxSession *session);
    // The confirmation delay of an accepted finish is over: mark and notify, or not.
    void _confirmFinish(TmuxSession *session);
    void _checkIdle();
    void _cancelPendingFinish(TmuxSession *session);
    // The tab became the active one: its mark, pending finish and notification go; its Git is read.
    void _tabShown(TmuxSession *session);
    void _handleNotificationTap(const QString &tabKey);
    // The Git state of the tab's folder alone, without waiting; one run per folder at a time.
    void _refreshGitOf(const TmuxSession *session);
    void _loadPrefs(const ConnectionViewPtr &view);
    HostShell _shellOf(const ConnectionViewPtr &view) const;
    // Runs scripts on the view's host: the action the folder-session and migration services take.
    ShellRun _runActionOf(const ConnectionViewPtr &view) const;

    Settings &_settings;
    Options _options;
    Clock &_clock;
    AppNotifications &_notifications;
    TerminalIntegration *_integration = nullptr;
    SecureStore *_store;
    Connections _connections;
    ServerProfiles _servers;
    OpenTabs _tabs;
    ActivityTracker _activity;
    TabNaming _naming;
    Reconnections _reconnect;
    CloseQuestion _closeQuestion;
    // Folders whose sessions are being listed (connection id, "::", path), with how many listings.
    QHash<QString, int> _listingFolders;
    // Tabs being opened (connection id, "::", tmux name): a second open of one waits for nothing.
    QSet<QString> _opening;
    // Where each connection's tmux is and the shell kept open for its listings (by connection id).
    QHash<QString, HostTmuxPtr> _hostTmux;
    // Folders whose Git state is being read (connection id, "::", path).
    QSet<QString> _gitRefreshing;
    std::unique_ptr<ClockTimer> _idleTimer;
    std::unique_ptr<ClockTimer> _liveTimer;
};
