#pragma once
// "Connexions": the saved servers with their state, a click to join one to the workspace (the
// login dialog, then AppState::adoptConnection), a quick connect from a pasted ssh command line,
// and each server's menu. Redrawn from AppState at every change it announces.

#include "models/ssh_profile.h"

#include <QDialog>
#include <QFrame>
#include <QList>
#include <QPointer>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class AppState;
class ProgressRing;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// One saved server in the list: its icon, name and "user@host:port"; at the right a progress
// ring while it joins, else a check mark when it is live and its menu button.
class ProfileTile : public QFrame {
    Q_OBJECT
public:
    ProfileTile(SshProfile profile, bool live, bool joining, QWidget *parent = nullptr);

    const SshProfile &profile() const { return _profile; }
    QString subtitle() const;
    bool showsProgress() const { return _ring != nullptr; }
    bool showsLive() const { return _check != nullptr; }
    QToolButton *menuButton() const { return _menu; }

signals:
    void clicked();
    void menuRequested(QPoint globalPosition);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    SshProfile _profile;
    ProgressRing *_ring = nullptr;
    QLabel *_check = nullptr;
    QToolButton *_menu = nullptr;
};

class ConnectionsDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 460;

    ConnectionsDialog(AppState &state, QWidget *parent = nullptr);

    // Where the red "Échec : …" messages go: the bottom of the workspace window.
    std::function<void(const QString &message)> showFailure;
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
    QToolButton *closeButton() const { return _close; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void _build();
    void _rebuild();
    // Reads the saved servers again; a failing secret store shows "Échec : …".
    QCoro::Task<> _loadProfiles();
    QCoro::Task<> _showMenu(SshProfile profile, QPoint globalPosition);
    void _fail(const QString &message);
    bool _stillShown() const { return isVisible(); }

    AppState &_state;
    std::optional<QString> _connectingId;
    QVBoxLayout *_list = nullptr;
    QLabel *_empty = nullptr;
    QList<QPointer<ProfileTile>> _tiles;
    QLineEdit *_quickField = nullptr;
    QPushButton *_connect = nullptr;
    QPushButton *_add = nullptr;
    QToolButton *_close = nullptr;
};

// Opens the dialog over `context` and completes when it closes. Failures go to `showFailure`.
QCoro::Task<> showConnectionsDialog(QWidget *context, AppState &state,
                                    std::function<void(const QString &message)> showFailure);
