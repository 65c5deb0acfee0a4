/*
 * Drives the interactive login: `start` reads the saved password, then `_startSsh` runs ssh in a
 * pty. The pty's bytes go to the TerminalEmulator and the user's keystrokes go back to it. Output
 * is decoded into `_output`, fed to the password autofill and recorder, and searched for the ready
 * marker. On the marker, the connection is marked connected, the typed password may be saved, the
 * pty is ended and `succeeded` fires. On exit without the marker, `failed` reports a network or
 * login error. `_done` stops all further handling once an outcome is reached or `cancel` is
 * called.
 */
#include "services/ssh_login.h"

#include "util/detached_task.h"
#include "platform/pty_process.h"
#include "terminal/core/terminal_emulator.h"
#include "services/password_autofill.h"
#include "services/secure_store.h"
#include "services/ssh_connection.h"

#include <QProcessEnvironment>
#include <QRegularExpression>

const QString SshLogin::kReadyMarker = QStringLiteral("__KR_READY__:");
// The remote shell expands $HOME, so the marker line carries the remote home. The prefix must stay
// equal to `kReadyMarker`.
const QString SshLogin::kReadyCommand = QStringLiteral("echo \"__KR_READY__:$HOME\"");

namespace {

const QString kUnreachable = QStringLiteral(
    "Serveur injoignable. Vérifie ton réseau et, si tu passes par un VPN (Tailscale…), qu'il est bien lancé.");
const QString kLoginFailed = QStringLiteral(
    "La connexion a échoué. Vérifie l'hôte, le port et l'utilisateur, puis ton mot de passe ou ta clé SSH.");
const QString kSlowServer = QStringLiteral(
    "Le serveur ne répond pas encore… Vérifie ton réseau et, si tu passes par un VPN (Tailscale…), qu'il est bien "
    "lancé.");
const QString kAutofilled = QStringLiteral("(mot de passe mémorisé saisi automatiquement)");

QString lastLine(const QString &text)
{
    // For "Password:\r\nfoo" the cut is at the "\n" and "foo" is returned. With no line end, both
    // indices are -1 and the whole text comes back.
    const qsizetype cut = std::max(text.lastIndexOf(u'\r'), text.lastIndexOf(u'\n'));
    return text.mid(cut + 1);
}

QProcessEnvironment sshEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // ssh passes TERM on to the remote session, which then picks its escape sequences by it.
    env.insert(QStringLiteral("TERM"), QStringLiteral("xterm-256color"));
    return env;
}

// Saving is best effort: the login has succeeded and nothing waits for the write.
QCoro::Task<> savePasswordQuietly(SecureStore *store, QString id, QString password)
{
    try {
        co_await store->savePassword(id, password);
    } catch (...) {
    }
}

} // namespace

SshLogin::SshLogin(SshProfile profile, std::optional<QString> password, SecureStore *store, QObject *parent)
    : QObject(parent), _profile(std::move(profile)), _password(std::move(password)),
      _store(store ? store : &SecureStore::instance())
{
    _connection = std::make_shared<SshConnection>(_profile);
    // The socket folder must exist before this login's ssh tries to become the master.
    _connection->prepareControlPath();
    _terminal = new TerminalEmulator(kScrollbackLines, this);
    // The emulator's output is what the user types, which is forwarded to ssh.
    connect(_terminal, &TerminalEmulator::output, this, &SshLogin::_onKeystrokes);
    connect(_terminal, &TerminalEmulator::sizeChanged, this, [this](int columns, int rows) {
        if (_pty)
            _pty->resize(columns, rows);
    });
    // Single-shot: the slow-server note appears at most once, 5 seconds after ssh starts.
    _slowTimer.setSingleShot(true);
    _slowTimer.setInterval(kSlowServerDelay);
    connect(&_slowTimer, &QTimer::timeout, this, &SshLogin::_onSlowServer);
}

SshLogin::~SshLogin()
{
    _slowTimer.stop();
    if (_pty)
        _pty->terminate();
}

void SshLogin::start()
{
    startDetached(_prepare());
}

QCoro::Task<> SshLogin::_prepare()
{
    // This object may be destroyed while the keyring answers. `self` is tested before `_done` so a
    // destroyed object is never read.
    QPointer<SshLogin> self(this);
    std::optional<QString> password = _password;
    if (!password) {
        try {
            password = co_await _store->loadPassword(_profile.id);
        } catch (...) {
            // A keyring that refuses or does not answer only means typing the password by hand.
        }
    }
    if (!self || _done)
        co_return; // closed while the keyring answered: ssh never starts
    try {
        // An empty password counts as none, so nothing is autofilled.
        if (password && !password->isEmpty()) {
            _autofill = std::make_unique<PasswordAutofill>(*password, [this](const QString &text) {
                if (_pty)
                    _pty->write(text.toUtf8());
            });
        }
        _startSsh();
    } catch (const std::exception &) {
        _fail(kLoginFailed);
    }
}

void SshLogin::_startSsh()
{
    QStringList args;
    try {
        // `interactiveArgs` throws on a host or user starting with a dash, and the message is
        // shown as is. The remote command only echoes the marker and exits, while the master
        // persists.
        args = _connection->interactiveArgs() << _connection->target() << kReadyCommand;
    } catch (const SshException &e) {
        _fail(e.message());
        return;
    }
    auto *pty = new PtyProcess(this);
    connect(pty, &PtyProcess::output, this, &SshLogin::_onOutput);
    connect(pty, &PtyProcess::finished, this, &SshLogin::_onExit);
    // The pty starts at the emulator's current size, so the first prompts lay out correctly.
    if (!pty->start(QStringLiteral("ssh"), args, sshEnvironment(), _terminal->columns(), _terminal->rows())) {
        delete pty;
        _done = true;
        _fail(QStringLiteral("Impossible de lancer ssh."));
        return;
    }
    _pty = pty;
    _slowTimer.start();
}

void SshLogin::_onOutput(const QByteArray &bytes)
{
    if (_done)
        return;
    // The decoder keeps state between reads, so a UTF-8 character split across two reads decodes
    // whole. Raw bytes go to the terminal, and the decoded text is what gets searched.
    const QString text = _decoder.decode(bytes);
    _gotOutput = true;
    _terminal->write(bytes);
    _output += text;
    _watchPrompt(text);
    _readyCheck(false);
}

void SshLogin::_watchPrompt(const QString &chunk)
{
    // When the autofill answers a prompt, the recorder is not given that line.
    if (_autofill && _autofill->feed(chunk)) {
        _writeNote(QStringLiteral("\r\n") + kAutofilled);
        return;
    }
    _recorder.outputLine(lastLine(_output));
}

void SshLogin::_onKeystrokes(const QByteArray &bytes)
{
    QString text = QString::fromUtf8(bytes);
    _recorder.input(text);
    if (!_pty)
        return; // before ssh has started, keystrokes have nowhere to go
    // Enter is sent as a carriage return, as a real terminal sends it.
    text.replace(u'\n', u'\r');
    _pty->write(text.toUtf8());
}

bool SshLogin::_readyCheck(bool atExit)
{
    if (_done)
        return false;
    // Until its line has ended, the home after the marker may still be arriving; at the exit
    // everything has arrived.
    static const QRegularExpression complete(QRegularExpression::escape(kReadyMarker) + QStringLiteral("([^\r\n]*)[\r\n]"));
    static const QRegularExpression anyEnd(QRegularExpression::escape(kReadyMarker) + QStringLiteral("([^\r\n]*)"));
    // "complete" needs the line end: "__KR_READY__:/home/a\r\n" captures "/home/a", but a partial
    // "__KR_READY__:/ho" waits. At exit no more bytes can come, so a marker without a line end is
    // accepted.
    const QRegularExpressionMatch match = (atExit ? anyEnd : complete).match(_output);
    if (!match.hasMatch())
        return false;
    _done = true;
    _slowTimer.stop();
    _connection->markConnected(match.captured(1));
    // The save is started without waiting for it and only when the user typed something while
    // remember is on.
    if (_remember && !_recorder.captured().isEmpty())
        savePasswordQuietly(_store, _profile.id, _recorder.captured());
    if (_pty)
        _pty->terminate(); // the master lives on in the background
    emit succeeded();
    return true;
}

void SshLogin::_onExit()
{
    // Output read together with the exit may still hold the marker.
    if (_readyCheck(true) || _done)
        return;
    // These are ssh's messages for connection failures. Anything else, a wrong password included,
    // counts as a failed login. The whole output is searched.
    static const QRegularExpression network(
        QStringLiteral("timed out|No route to host|Connection refused|Network is unreachable|Could not resolve hostname"),
        QRegularExpression::CaseInsensitiveOption);
    _fail(network.match(_output).hasMatch() ? kUnreachable : kLoginFailed);
}

void SshLogin::_onSlowServer()
{
    // The note appears only if ssh printed nothing at all.
    if (_gotOutput || _done)
        return;
    _writeNote(kSlowServer);
}

void SshLogin::cancel()
{
    // No signal is emitted. `_done` alone keeps `_prepare` from starting ssh and drops later
    // output.
    _done = true;
    _slowTimer.stop();
    if (_pty)
        _pty->terminate();
}

void SshLogin::_fail(const QString &message)
{
    _done = true;
    _slowTimer.stop();
    _error = message;
    emit failed(message);
}

void SshLogin::_writeNote(const QString &text)
{
    // ESC[90m draws the note in grey and ESC[0m resets it. The note goes only to the screen, never
    // to ssh.
    _terminal->write((QStringLiteral("\x1b[90m") + text + QStringLiteral("\x1b[0m\r\n")).toUtf8());
}
