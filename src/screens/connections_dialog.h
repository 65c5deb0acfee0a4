#pragma once
// "Connexions": the saved servers with their state, a click to join one to the workspace (the
// login dialog, then AppState::adoptConnection), a quick connect from a pasted ssh command line,
// and each server's menu. Redrawn from AppState at every change it announces.

#include "models/ssh_profile.h"
#include "widgets/overlay_dialog.h"
#include "widgets/session_tiles.h"

#include <QList>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class AppState;
class SshConnection;
class Spinner;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

// One saved server in the list: its icon, name and "user@host:port"; at the right a progress
// ring while it joins, else a check mark when it is live and its menu button.
class ProfileTile : public ClickableCard {
    Q_OBJECT
public:
    ProfileTile(SshProfile profile, bool live, bool joining, QWidget *parent = nullptr);

    const SshProfile &profile() const { return _profile; }
    QString subtitle() const;
    bool showsProgress() const { return _spinner != nullptr; }
    bool showsLive() const { return _live; }
    QToolButton *menuButton() const { return _menu; }

signals:
    void menuRequested(QPoint globalPosition);

private:
    SshProfile _profile;
    bool _live;
    Spinner *_spinner = nullptr;
    QToolButton *_menu = nullptr;
};

// Drawn over the window; its failures ("Échec : …") show at the bottom of the window, in red.
class ConnectionsDialog : public OverlayDialog {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 460;

    ConnectionsDialog(QWidget *host, AppState &state);

    // The server editor, for a saved server or a new one (nothing); completes with true once
    // saved. While unset, "Modifier" and "Ajouter un serveur" are not offered.
    std::function<QCoro::Task<bool>(QWidget *parent, std::optional<SshProfile> profile)> editProfile;
    // Installs this computer's public keys on a live server; while unset, not offered.
    std::function<QCoro::Task<>(SshProfile profile)> installKey;

    // The actions behind the controls.
    QCoro::Task<> connectProfile(SshProfile profile);
    QCoro::Task<> quickConnect();
    QCoro::Task<> deleteProfile(SshProfile profile);
    QCoro::Task<> addOrEdit(std::optional<SshProfile> profile);
    // The values of a server's menu, in order ("edit", "installkey", "delete"), as offered now.
    QStringList menuValuesFor(const SshProfile &profile) const;
    QCoro::Task<> onProfileMenu(QString value, SshProfile profile);

    // Read by tests and screenshots.
    const std::optional<QString> &connectingId() const { return _connectingId; }
    QList<ProfileTile *> tiles() const;
    QLabel *emptyText() const { return _empty; }
    QLineEdit *quickField() const { return _quickField; }
    QPushButton *connectButton() const { return _connect; }
    QPushButton *addButton() const { return _add; }

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void _build();
    QWidget *_buildList();
    void _rebuild();
    // Reads the saved servers again; a failing secret store shows "Échec : …".
    QCoro::Task<> _loadProfiles();
    QCoro::Task<> _showMenu(SshProfile profile, QPoint globalPosition);
    // The login dialog for the profile, with its saved password; the connection, or null.
    QCoro::Task<std::shared_ptr<SshConnection>> _logIn(SshProfile profile);
    // A logged-in server joins the workspace; the dialog closes, or says why it did not.
    QCoro::Task<> _join(std::shared_ptr<SshConnection> connection, SshProfile profile);
    void _fail(const QString &message);
    bool _stillShown() const { return isVisible(); }

    AppState &_state;
    std::optional<QString> _connectingId;
    QScrollArea *_scroll = nullptr;
    QVBoxLayout *_list = nullptr;
    QLabel *_empty = nullptr;
    QList<QPointer<ProfileTile>> _tiles;
    QStringList _shownTiles; // what the tiles show, to make them again only when it changed
    QLineEdit *_quickField = nullptr;
    QPushButton *_connect = nullptr;
    QPushButton *_add = nullptr;
};

// Opens the dialog over `host`'s window and completes when it closes.
QCoro::Task<> showConnectionsDialog(QWidget *host, AppState &state);
