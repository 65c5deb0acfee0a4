#pragma once
// The two-step assistant that creates or edits a saved server. "Connexion" proves the fields by a
// real login through the login dialog; "Dossier des projets" picks the projects root among the
// folders of the remote home, listed over that test connection; "Enregistrer" stores the profile
// and its password in the secret store and ends the test connection. Joining the server to the
// workspace is left to the connections dialog.
//
// A server that is in the workspace shares its connection (one master per server) with the test:
// an edit that keeps its host, port and user rides on it and leaves it alone, so its tabs go on;
// one that changes them must end it first (it leads to the old address), and says so before.

#include "models/ssh_profile.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class AppState;
class ChoiceChips;
class DialogBarrier;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QWidget;
class ProgressRing;
class SecureStore;
class SshConnection;

class ProfileEditDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 460;
    // The result of "Annuler"; a save accepts, and every other way out rejects.
    static constexpr int kCancelled = 2;

    // `workspace`: where servers may be live (none: the editor takes no server to be).
    ProfileEditDialog(std::optional<SshProfile> profile, SecureStore &store, QWidget *parent = nullptr,
                      AppState *workspace = nullptr);
    ~ProfileEditDialog() override;

    // Shown over a dimmed barrier on the parent's window, which a click closes the editor by.
    // The editor itself does not block that window: the barrier does, and while the login dialog
    // is up, its own modality blocks both.
    void open() override;
    // Any way out also ends the test connection, without waiting.
    void done(int result) override;

    // The profile the fields describe (`_buildProfile`).
    SshProfile buildProfile() const;

    // Read by tests and screenshots.
    bool isLoading() const { return _loading; }
    int step() const { return _step; }
    QString id() const { return _id; }
    QString error() const { return _error.value_or(QString()); }
    QLineEdit *nameField() const { return _nameField; }
    QLineEdit *hostField() const { return _hostField; }
    QLineEdit *portField() const { return _portField; }
    QLineEdit *userField() const { return _userField; }
    QLineEdit *passwordField() const { return _passwordField; }
    QLineEdit *rootField() const { return _rootField; }
    ChoiceChips *chips() const { return _chips; }
    QLabel *errorBox() const; // the error box of the step shown
    QPushButton *backButton() const { return _backButton; }
    QPushButton *nextButton() const { return _nextButton; }
    QWidget *barrier() const;
    std::shared_ptr<SshConnection> testConnection() const { return _testConnection; }
    // The question shown before a live server's connection is ended, while it is up.
    QDialog *liveConnectionQuestion() const { return _question; }

private:
    void _build();
    QWidget *_stepConnection();
    QWidget *_stepFolder();
    QWidget *_actions();
    void _refresh();
    void _fitToStep();
    // Brings the error box into the visible part of the step, once the step is laid out.
    void _scrollToError();
    void _setError(std::optional<QString> error);
    void _onFirstButton();
    void _onSecondButton();
    QCoro::Task<> _load(SshProfile profile);
    QCoro::Task<> _next();
    QCoro::Task<> _back();
    QCoro::Task<> _save();
    // Whether the test login may go ahead for `profile`: it rides on the live server's master
    // (`_testRidesLive`), or that master was ended with the user's leave, or none was there.
    QCoro::Task<bool> _makeWayForTest(SshProfile profile);
    // The test connection leaves the editor; it is ended unless the live server rides on it.
    void _dropTestConnection();
    bool _stillShown() const { return isVisible(); }

    SecureStore &_store;
    QPointer<AppState> _workspace;
    // The edited server as saved; nothing for a new one.
    const std::optional<SshProfile> _saved;
    const bool _isNew;
    QString _id;
    bool _loading = true;
    int _step = 1;
    bool _connecting = false;
    bool _saving = false;
    // The login dialog or the question is up: a click beside the editor is theirs to refuse.
    bool _loginShown = false;
    bool _testRidesLive = false;
    QPointer<QDialog> _question;
    std::optional<QString> _error;
    // The error the step was last fitted to: a new one changes the step's height.
    std::optional<QString> _fittedError;
    std::shared_ptr<SshConnection> _testConnection;
    QStringList _homeDirs;

    QPointer<DialogBarrier> _barrier;
    QStackedWidget *_pages = nullptr;
    QLabel *_title = nullptr;
    QLabel *_stepLabel = nullptr;
    QScrollArea *_scroll = nullptr;
    QWidget *_body = nullptr;
    QWidget *_connectionPage = nullptr;
    QWidget *_folderPage = nullptr;
    QLineEdit *_nameField = nullptr;
    QLineEdit *_hostField = nullptr;
    QLineEdit *_portField = nullptr;
    QLineEdit *_userField = nullptr;
    QLineEdit *_passwordField = nullptr;
    QLineEdit *_rootField = nullptr;
    QLabel *_connectionError = nullptr;
    QLabel *_folderError = nullptr;
    QLabel *_chipsCaption = nullptr;
    ChoiceChips *_chips = nullptr;
    ProgressRing *_connectingRing = nullptr;
    QPushButton *_backButton = nullptr;
    QPushButton *_nextButton = nullptr;
};

// Shows the editor over `context` for a saved server, or for a new one (nothing): true after a
// save, false after "Annuler", nothing when it was dismissed otherwise. `store` holds the
// profiles and passwords (the shared store when null); `workspace` the live servers.
QCoro::Task<std::optional<bool>> showProfileEditDialog(QWidget *context, std::optional<SshProfile> profile,
                                                       SecureStore *store = nullptr, AppState *workspace = nullptr);
