#pragma once
// The workspace model: the connection sections (this computer first, then each joined server) and
// the strip of open tabs. One class; its implementation is spread over app_state_<feature>.cpp.
// Screens observe `changed` and redraw; they keep no model state of their own.

#include "workspace/connection_view.h"
#include "models/project.h"
#include "services/tmux_session.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class Settings;
class ProcessRunner;

// A remembered closed tab.
struct ClosedTab {
    QString name;
    QString path;
    QString tmux;
    QString connectionId;
};

// An awaitable yes/no question (the takeover confirmation); a dismissed dialog answers false.
using AsyncQuestion = std::function<QCoro::Task<bool>()>;

class AppState : public QObject {
    Q_OBJECT
public:
    static AppState &instance();
    // A separate model for tests, on its own Settings.
    explicit AppState(Settings &settings, QObject *parent = nullptr);
    ~AppState() override;

    Settings &settings() const { return _settings; }

    // ---- connections ------------------------------------------------------------------------
    QList<ConnectionViewPtr> connections;
    ConnectionViewPtr localView() const { return connections.first(); }
    ConnectionViewPtr viewById(const QString &id) const;

    // ---- tabs (app_state_tabs.cpp) ----------------------------------------------------------
    QList<TmuxSession *> sessions; // owned by the model (children of it), in strip order
    int activeIndex = 0;
    QList<ClosedTab> closedTabs;
    static constexpr int kClosedTabMemory = 10;

    TmuxSession *activeSession() const;
    QCoro::Task<> openProject(ConnectionViewPtr view, Project project,
                              std::optional<AsyncQuestion> confirmTakeover = std::nullopt);
    void selectTab(int index);
    QCoro::Task<> closeSession(QPointer<TmuxSession> session, bool remember = false);
    QCoro::Task<> _handleSessionExit(QPointer<TmuxSession> session);
    QCoro::Task<> reopenLastClosedTab();
    void reorderSession(int from, int to);
    QCoro::Task<> restoreOpenTabs(ConnectionViewPtr view);
    void _persistOpenTabs();
    // Index of the first tab of this connection on this folder, whatever its tmux session; -1 if none.
    int tabIndexForPath(const ConnectionViewPtr &view, const QString &path) const;
    int tabIndexFor(const QString &connectionId, const QString &tmux) const;

    // ---- labels, paths, groups and colours (app_state_labels.cpp) ----------------------------
    void renameSession(TmuxSession *session, const std::optional<QString> &label);
    QString tabLabelOf(const TmuxSession *session) const;
    bool hasCustomLabel(const TmuxSession *session) const;
    QString displayPathOf(const TmuxSession *session) const;
    std::optional<QString> parentGroupOf(const TmuxSession *session) const;
    QColor sessionColor(const TmuxSession *session) const;
    // Colours are handed out in the order connections are first drawn, so drawing stores them.
    QColor connectionColor(const QString &connectionId) const;
    QString _connId(const TmuxSession *session) const;
    QString _notifKey(const TmuxSession *session) const;
    int _insertionIndexFor(const TmuxSession *session) const;
    QString _rootOfSession(const TmuxSession *session) const;
    static QStringList _relativeParentSegments(const QString &root, const QString &path);
    void _rememberClosedTab(const TmuxSession *session);

    static QColor localConnectionColor();
    static const QList<QColor> &remoteConnectionPalette();

    // Makes the session object for a tab (the real tmux-backed session by default); tests may
    // replace it. The model takes ownership of what it returns.
    using SessionFactory = std::function<TmuxSession *(ConnectionViewPtr view, const Project &project)>;
    SessionFactory sessionFactory;
    static SessionFactory defaultSessionFactory(); // app_state_session_factory.cpp

    // ---- activity (app_state_activity.cpp) --------------------------------------------------
    QSet<TmuxSession *> attention;
    QSet<TmuxSession *> sentInput;
    QSet<TmuxSession *> closing;
    // The two periodic timers run for the whole life of the model: the idle check (every 2 s)
    // and the refresh of the live tmux sessions (every 8 s).
    QTimer *idleTimer() const { return _idleTimer; }
    QTimer *liveTimer() const { return _liveTimer; }

    // ---- live tmux sessions (app_state_live.cpp) ---------------------------------------------
    QCoro::Task<> refreshLiveSessions();
    QCoro::Task<> _refreshLive(ConnectionViewPtr view);
    static QSet<QString> _parseLive(const QString &listing);

    // ---- tmux availability and banners (app_state_banners.cpp) ------------------------------
    bool remoteTmuxMissing() const;
    QStringList orphanSessions() const;
    void dismissOrphans();

    // ---- projects (app_state_projects.cpp) --------------------------------------------------
    QCoro::Task<> refreshProjects();
    QCoro::Task<> refreshConnection(ConnectionViewPtr view);
    void _loadPrefs(const ConnectionViewPtr &view);
    QCoro::Task<> toggleFavorite(ConnectionViewPtr view, QString name);
    QCoro::Task<> setHidden(ConnectionViewPtr view, Project project, bool hide);
    QCoro::Task<> toggleExpand(ConnectionViewPtr view, Project project);
    bool isExpanded(const ConnectionViewPtr &view, const Project &project) const;
    std::optional<QList<Project>> subprojectsOf(const ConnectionViewPtr &view, const Project &project) const;
    void toggleSection(const ConnectionViewPtr &view);
    void toggleHiddenGroup(const ConnectionViewPtr &view);
    bool isProjectOpen(const ConnectionViewPtr &view, const Project &project) const;
    bool isProjectActive(const ConnectionViewPtr &view, const Project &project) const;
    // Whether a tab of that connection and tmux name waits in `attention` (an agent finished unseen).
    bool tabNeedsAttention(const ConnectionViewPtr &view, const Project &project) const;

    // ---- git (app_state_git.cpp) ------------------------------------------------------------
    // Without paths: the view's top-level projects. Swallows every failure.
    QCoro::Task<> refreshGitInfo(ConnectionViewPtr view, std::optional<QStringList> paths = std::nullopt);
    // The script's standard output, run in the connection's login shell with the script on the
    // shell's standard input; empty for a server that is not connected.
    QCoro::Task<QString> _runShell(ConnectionViewPtr view, QString script);
    std::optional<GitInfo> gitInfoFor(const ConnectionViewPtr &view, const Project &project) const;
    // Runs local shells; tests and benchmarks may point it at their own runner.
    ProcessRunner *shellRunner = nullptr;

    // ---- upload (app_state_upload.cpp) ------------------------------------------------------
    // Puts a pasted image into the active project's Upload folder; false when there is none.
    bool tryPasteImage();

signals:
    void changed();

private:
    void _startTimers();
    void _forget(TmuxSession *session);

    Settings &_settings;
    mutable QHash<QString, QColor> _connectionColors;
    QTimer *_idleTimer = nullptr;
    QTimer *_liveTimer = nullptr;
};
