#pragma once
// The main screen once onboarding is done: sidebar slot, the working column (top strip with the
// tabs, banners, one terminal pane per tab), the quick commands slot and the status line. It
// keeps no model state: it redraws from AppState and Settings at every change they announce.

#include "workspace/app_state.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>

class ComposeBar;
class ConnectingOverlay;
class DropOverlay;
class KeyBar;
class LostConnectionOverlay;
class QLabel;
class QStackedWidget;
class QVBoxLayout;
class QToolButton;
class Settings;
class TabStrip;
class Toast;

class WorkspaceScreen : public QWidget {
    Q_OBJECT
public:
    struct Options {
        bool runStartupChecks = true;
    };
    WorkspaceScreen(AppState &state, Settings &settings, QWidget *parent = nullptr);
    WorkspaceScreen(AppState &state, Settings &settings, Options options, QWidget *parent = nullptr);

    // The project sidebar goes at the left, the quick commands panel at the right; both are shown
    // as Settings says.
    void setSidebar(QWidget *sidebar);
    void setCommandPanel(QWidget *panel);
    // Folders from the command line or from a later start, opened as local tabs in order; those
    // that come before the previous run's tabs are back wait for them.
    void openFolders(const QStringList &folders);

    // Makes the pane of a tab (the terminal pane by default).
    std::function<QWidget *(TmuxSession *session)> paneFactory;
    // Dialogs owned by other parts of the window (settings, guide); nothing when unset.
    std::function<void()> onShowSettings;
    std::function<void()> onShowGuide;

    // The flows around tabs: the sidebar and the command line open projects here, the strip's
    // menu and arrows, the quick commands panel and tests use the others.
    QCoro::Task<> openProject(ConnectionViewPtr view, Project project);
    // The folder's tmux sessions in the session picker, whatever their number.
    QCoro::Task<> showSessions(ConnectionViewPtr view, Project project);
    QCoro::Task<> showTabMenu(QPointer<TmuxSession> session, QPoint globalPosition);
    QCoro::Task<> renameTab(QPointer<TmuxSession> session);
    void runCommand(const QString &command);
    void sendToActiveSession(const QByteArray &bytes);
    // Gives the keyboard back to where the user was typing: the compose field when it was there,
    // else the active tab's terminal. Every dialog, panel and button action ends with it.
    void returnKeyboard();
    void scrollTabs(int direction);

    // Read by tests and the window.
    TabStrip *tabStrip() const { return _tabs; }
    QWidget *paneOf(TmuxSession *session) const { return _panes.value(session); }
    QWidget *visiblePane() const;
    QString statusText() const;
    QString emptyStateText() const;
    bool emptyStateShown() const;
    QWidget *remoteTmuxBanner() const { return _remoteTmuxBanner; }
    QWidget *orphanBanner() const { return _orphanBanner; }
    QString orphanBannerText() const;
    Toast *toast() const { return _toast; }
    QWidget *terminalArea() const;
    DropOverlay *dropOverlay() const { return _dropOverlay; }
    KeyBar *keyBar() const { return _keyBar; }
    ComposeBar *composeBar() const;
    // Over the pane of a server tab whose connection is lost; null otherwise.
    LostConnectionOverlay *lostOverlayOf(TmuxSession *session) const;
    // Over the pane of a server tab still connecting; null otherwise.
    ConnectingOverlay *connectingOverlayOf(TmuxSession *session) const;

    static QString statusLineFor(int sessionCount);
    static QString emptyStateFor(bool sidebarOpen);

signals:
    // The start-up checks are over and the previous run's tabs are back.
    void startupFinished();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<bool> _confirmTakeover();
    QCoro::Task<bool> _confirmClosingRunningTab(QString program);
    // The tab's close icon: the tab goes (remembered) and the keyboard goes back.
    QCoro::Task<> _closeTab(QPointer<TmuxSession> session);
    AsyncQuestion _takeoverQuestion();
    // Held while a folder's sessions are listed or picked; null when that folder already is.
    std::shared_ptr<const QString> _claimFolder(const ConnectionViewPtr &view, const QString &path);
    QCoro::Task<> _listAndPick(ConnectionViewPtr view, Project project, bool alwaysPick);
    QCoro::Task<> _runSessionPicker(ConnectionViewPtr view, Project project, QList<FolderSession> sessions);
    QCoro::Task<> _checkLocalTmux();
    QCoro::Task<> _openFolders(QStringList folders);
    void _notify(const QString &message);
    void _ensureActiveTabVisible();
    void _build();
    QWidget *_buildTopStrip();
    QWidget *_buildRemoteTmuxBanner();
    QWidget *_buildOrphanBanner();
    QWidget *_buildStatusBar();
    void _rebuild();
    void _syncPanes();
    void _syncBars();
    // Lost server tabs (workspace_screen_reconnect.cpp): their overlays, and the one login dialog
    // per server that brings them back.
    void _syncLostOverlays();
    bool _showsConnecting(const TmuxSession *session) const;
    void _syncConnectingOverlays();
    QCoro::Task<> _logInAgain(QString connectionId);

    // Files and folders dropped onto the terminal area (workspace_screen_drop.cpp).
    struct DroppedItem {
        QString path;
        bool isFolder;
    };
    bool _handleDragEvent(QEvent *event);
    // `droppedOn`: the tab active when the items were dropped.
    QCoro::Task<> _handleDrop(QList<DroppedItem> items, QPointer<TmuxSession> droppedOn);
    // The folder's local tab once opened or selected; null when none opened.
    QCoro::Task<QPointer<TmuxSession>> _openDroppedFolder(QString path);
    QCoro::Task<std::optional<QString>> _attachFile(QString path, QString name, UploadProgress progress);
    void _focusActivePane();
    // Remembers whether the user types in the compose field or in a terminal.
    void _followTypingPlace(QWidget *now);

    AppState &_state;
    Settings &_settings;
    Options _options;
    bool _startupScheduled = false;
    bool _tabsRestored = false;
    QStringList _initialFolders;
    // Folders whose sessions are being listed or picked (connection id, "::", path): a second
    // click meanwhile lists nothing and shows no second picker.
    QSet<QString> _pickingFolders;

    QWidget *_leftSlot = nullptr;
    QWidget *_leftDivider = nullptr;
    QWidget *_rightSlot = nullptr;
    QWidget *_rightDivider = nullptr;
    QToolButton *_sidebarButton = nullptr;
    QToolButton *_commandsButton = nullptr;
    TabStrip *_tabs = nullptr;
    QWidget *_remoteTmuxBanner = nullptr;
    QWidget *_orphanBanner = nullptr;
    QLabel *_orphanText = nullptr;
    QStackedWidget *_terminalArea = nullptr;
    DropOverlay *_dropOverlay = nullptr;
    bool _dragging = false;
    QVBoxLayout *_column = nullptr;
    KeyBar *_keyBar = nullptr;
    QPointer<ComposeBar> _composeBar;
    bool _typingInCompose = false;
    QLabel *_emptyState = nullptr;
    QLabel *_statusText = nullptr;
    Toast *_toast = nullptr;
    QHash<TmuxSession *, QPointer<QWidget>> _panes;
    QHash<TmuxSession *, QPointer<LostConnectionOverlay>> _lostOverlays;
    QHash<TmuxSession *, QPointer<ConnectingOverlay>> _connectingOverlays;
    // Servers whose login dialog is open for their lost tabs.
    QSet<QString> _loggingIn;
};
