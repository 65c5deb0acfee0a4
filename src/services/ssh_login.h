#pragma once
// The interactive login to a server: the system ssh in a pseudo-terminal shown to the user, so
// host-key questions, password, passphrase and two-factor prompts and ssh's own errors reach them
// unchanged. This ssh becomes the profile's control master; a ready marker printed by the remote
// shell proves the login and tells the remote home. The login dialog is its face.

#include "models/ssh_profile.h"
#include "platform/pty_process.h"
#include "services/password_recorder.h"

#include <QObject>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class PasswordAutofill;
#include "platform/pty_process.h"
class SecureStore;
class SshConnection;
class TerminalEmulator;

class SshLogin : public QObject {
    Q_OBJECT
public:
    static const QString kReadyMarker;   // "__KR_READY__:"
    static const QString kReadyCommand;  // echo "__KR_READY__:$HOME"
    static constexpr int kScrollbackLines = 2000;
    static constexpr std::chrono::milliseconds kSlowServerDelay{5000};

    // `password` overrides the saved one; `store` null means SecureStore::instance().
    SshLogin(SshProfile profile, std::optional<QString> password = std::nullopt, SecureStore *store = nullptr,
             QObject *parent = nullptr);
    ~SshLogin() override;

    TerminalEmulator *terminal() const { return _terminal; }
    std::shared_ptr<SshConnection> connection() const { return _connection; }

    // Reads the saved password, then starts ssh unless the login was cancelled meanwhile.
    void start();
    // The close button: ends ssh, or keeps it from ever starting.
    void cancel();

    bool remember() const { return _remember; }
    void setRemember(bool remember) { _remember = remember; }

    bool isDone() const { return _done; }
    bool sshStarted() const { return _pty != nullptr; }
    QString error() const { return _error; }
    QString capturedPassword() const { return _recorder.captured(); }

signals:
    void succeeded();
    void failed(const QString &error);

private:
    QCoro::Task<> _prepare();
    void _startSsh();
    void _onOutput(const QByteArray &bytes);
    void _watchPrompt(const QString &chunk);
    void _onKeystrokes(const QByteArray &bytes);
    bool _readyCheck(bool atExit);
    void _onExit();
    void _onSlowServer();
    void _fail(const QString &message);
    void _writeNote(const QString &text);

    SshProfile _profile;
    std::optional<QString> _password;
    SecureStore *_store;
    std::shared_ptr<SshConnection> _connection;
    TerminalEmulator *_terminal = nullptr;
    QPointer<PtyProcess> _pty;
    std::unique_ptr<PasswordAutofill> _autofill;
    PasswordRecorder _recorder;
    QStringDecoder _decoder{QStringDecoder::Utf8};
    QString _output;
    QTimer _slowTimer;
    bool _gotOutput = false;
    bool _remember = true;
    bool _done = false;
    QString _error;
};
