#pragma once
// The login dialog: ssh runs in a terminal inside it, so the user answers ssh's own questions
// there; it closes by itself with a connected SshConnection once the remote shell has answered.

#include "models/ssh_profile.h"

#include <QDialog>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class QCheckBox;
class QLabel;
class QPushButton;
class SecureStore;
class SshConnection;
class SshLogin;
class TerminalView;
class TerminalViewController;

class SshConnectDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 640;
    static constexpr int kTerminalHeight = 280;

    SshConnectDialog(SshProfile profile, std::optional<QString> password, QWidget *parent = nullptr,
                     SecureStore *store = nullptr);
    ~SshConnectDialog() override;

    // Set once the login has succeeded.
    std::shared_ptr<SshConnection> connection() const { return _result; }

    SshLogin *login() const { return _login; }
    TerminalView *terminalView() const { return _view; }
    QCheckBox *rememberBox() const { return _remember; }
    QPushButton *closeButton() const { return _button; }
    QLabel *errorLabel() const { return _error; }

    void reject() override; // the close step: "Annuler", "Fermer", Escape

protected:
    void showEvent(QShowEvent *event) override;

private:
    void _build(const SshProfile &profile);
    void _onSucceeded();
    void _onFailed(const QString &message);

    SshLogin *_login = nullptr;
    TerminalViewController *_controller = nullptr;
    TerminalView *_view = nullptr;
    QLabel *_error = nullptr;
    QCheckBox *_remember = nullptr;
    QPushButton *_button = nullptr;
    std::shared_ptr<SshConnection> _result;
    bool _started = false;
};

// Shows the dialog over `context` and completes with the connected connection, or with nothing
// when the user closed it or the login failed. `store` holds the saved password (the shared store
// when null).
QCoro::Task<std::shared_ptr<SshConnection>> showSshConnectDialog(QWidget *context, SshProfile profile,
                                                                 std::optional<QString> password = std::nullopt,
                                                                 SecureStore *store = nullptr);
