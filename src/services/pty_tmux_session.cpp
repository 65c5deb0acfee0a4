#include "services/pty_tmux_session.h"

#include "platform/process_runner.h"
#include "platform/pty_process.h"
#include "services/askpass_broker.h"
#include "services/clipboard_osc.h"
#include "services/host_shell.h"
#include "services/secure_store.h"
#include "services/ssh_connection.h"
#include "services/tab_scripts.h"
#include "services/terminal_integration.h"
#include "terminal/core/terminal_emulator.h"

#include <QPointer>
#include <QProcessEnvironment>

namespace {

constexpr int kScrollbackLines = 10000;

bool holdsLineEnd(const QByteArray &bytes)
{
    return bytes.contains('\r') || bytes.contains('\n');
}

} // namespace

PtyTmuxSession *PtyTmuxSession::local(Project project, bool useTmux, TerminalIntegration *integration,
                                      QObject *parent, ProcessRunner *runner)
{
    return new PtyTmuxSession(std::move(project), useTmux, nullptr, integration, runner, nullptr, parent);
}

PtyTmuxSession *PtyTmuxSession::remote(Project project, std::shared_ptr<SshConnection> connection, bool useTmux,
                                       TerminalIntegration *integration, QObject *parent, SecureStore *store)
{
    Q_ASSERT(connection);
    return new PtyTmuxSession(std::move(project), useTmux, std::move(connection), integration, nullptr, store,
                              parent);
}

PtyTmuxSession::PtyTmuxSession(Project project, bool useTmux, std::shared_ptr<SshConnection> connection,
                               TerminalIntegration *integration, ProcessRunner *runner, SecureStore *store,
                               QObject *parent)
    : TmuxSession(parent), _project(std::move(project)), _useTmux(useTmux),
      _connection(std::move(connection)), _integration(integration),
      _runner(runner ? runner : &ProcessRunner::system()), _store(store ? store : &SecureStore::instance())
{
    _wireTerminal();
}

PtyTmuxSession::~PtyTmuxSession() = default;

QStringList PtyTmuxSession::_command(const QString &script) const
{
    return _isRemote() ? remoteTabCommand(*_connection, script) : localTabCommand(script);
}

QProcessEnvironment PtyTmuxSession::_childEnvironment() const
{
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    QProcessEnvironment environment = tabChildEnvironment(system);
    if (_isRemote()) {
        // A tab that has to log in again (its master gone) can still use the user's agent keys.
        const QString agent = QStringLiteral("SSH_AUTH_SOCK");
        if (system.contains(agent))
            environment.insert(agent, system.value(agent));
        if (_askpass)
            _askpass->addTo(environment);
    }
    return environment;
}

QCoro::Task<> PtyTmuxSession::_prepareAskpass()
{
    QPointer<PtyTmuxSession> self(this);
    const std::shared_ptr<SshConnection> connection = _connection;
    // On a live master the tab logs in with no prompt at all: the password is not even read.
    const bool masterAlive = co_await connection->isMasterAlive();
    if (!self || masterAlive)
        co_return;
    std::optional<QString> password;
    try {
        password = co_await _store->loadPassword(connection->profile().id);
    } catch (...) {
        // No secret store: ssh asks the user, as with no stored password.
    }
    if (!self || !password || password->isEmpty())
        co_return;
    _askpass = AskpassBroker::instance().grant(*password);
    password->fill(QChar(0));
}

bool PtyTmuxSession::holdsPasswordGrant() const
{
    return _askpass && !_askpass->spent();
}

void PtyTmuxSession::_wireTerminal()
{
    _terminal = new TerminalEmulator(kScrollbackLines, this);
    connect(_terminal, &TerminalEmulator::output, this, &PtyTmuxSession::_sendFromTerminal);
    connect(_terminal, &TerminalEmulator::sizeChanged, this, [this](int columns, int rows) {
        if (isRunning())
            _child->resize(columns, rows);
    });
    connect(_terminal, &TerminalEmulator::bell, this, [this] {
        emit bellRang();
        if (_integration)
            _integration->bell();
    });
    connect(_terminal, &TerminalEmulator::titleChanged, this, [this](const QString &title) {
        if (_integration)
            _integration->setTitle(title);
    });
    connect(_terminal, &TerminalEmulator::privateOsc, this, &PtyTmuxSession::_handlePrivateOsc);
}

QCoro::Task<> PtyTmuxSession::start()
{
    if (_started)
        co_return;
    _started = true;
    // Named first: g++ 12 destroys some temporaries of a co_await expression twice.
    QString script = _useTmux ? attachTabScript(_project)
        : _isRemote()         ? remotePlainTabScript(_project)
                              : plainTabScript(_project);
    co_await _launch(std::move(script));
}

QCoro::Task<> PtyTmuxSession::reattach()
{
    if (!_started || _disposed || !_useTmux || isRunning())
        co_return;
    if (_child) {
        _child->disconnect(this);
        _child->deleteLater();
        _child = nullptr;
    }
    _exitStatus.reset();
    _startFailed = false;
    QString script = reattachTabScript(_project);
    co_await _launch(std::move(script));
}

QCoro::Task<> PtyTmuxSession::_launch(QString script)
{
    QPointer<PtyTmuxSession> self(this);
    if (_isRemote()) {
        co_await _prepareAskpass();
        // The tab may have been closed meanwhile: then nothing starts.
        if (!self || _disposed)
            co_return;
    }
    QStringList command;
    try {
        command = _command(script);
    } catch (const SshException &e) {
        _failStart(e.message());
        co_return;
    }
    const QString program = command.takeFirst();

    auto *child = new PtyProcess(this);
    connect(child, &PtyProcess::output, this, &PtyTmuxSession::_handleOutput);
    connect(child, &PtyProcess::finished, this, &PtyTmuxSession::_handleFinished);
    if (!child->start(program, command, _childEnvironment(), _terminal->columns(), _terminal->rows())) {
        delete child;
        _failStart(QStringLiteral("Impossible de lancer «\u00A0%1\u00A0».").arg(program));
        co_return;
    }
    _child = child;
}

void PtyTmuxSession::_failStart(const QString &message)
{
    _startFailed = true;
    _askpass.reset();
    // The tab stays open on an explanation rather than a blank screen.
    _terminal->write((message + QStringLiteral("\r\n")).toUtf8());
}

bool PtyTmuxSession::isRunning() const
{
    return _child && _child->isRunning();
}

void PtyTmuxSession::_handleOutput(const QByteArray &bytes)
{
    // The emulator gets the raw bytes: it keeps its own UTF-8 and escape-sequence state.
    _terminal->write(bytes);
    const QString text = _decoder.decode(bytes);
    if (!text.isEmpty())
        emit outputReceived(text);
}

void PtyTmuxSession::_handleFinished(int exitStatus)
{
    _exitStatus = exitStatus;
    _askpass.reset();
    emit exited();
}

void PtyTmuxSession::_sendFromTerminal(const QByteArray &bytes)
{
    if (holdsLineEnd(bytes))
        emit inputSent();
    // Return is a carriage return to a terminal; pasted line feeds become carriage returns too.
    QByteArray converted = bytes;
    converted.replace('\n', '\r');
    if (isRunning())
        _child->write(converted);
}

void PtyTmuxSession::sendBytes(const QByteArray &bytes)
{
    if (holdsLineEnd(bytes))
        emit inputSent();
    if (isRunning())
        _child->write(bytes);
}

QCoro::Task<bool> PtyTmuxSession::hasOtherClient()
{
    if (!_useTmux)
        co_return false;
    // On a server that is not connected the probe answers nothing without running anything.
    const HostShell shell(_connection, _runner);
    const std::optional<QString> out = co_await shell.probe(takeoverProbeScript(_project));
    bool ok = false;
    const int count = out ? out->trimmed().toInt(&ok, 10) : 0;
    co_return ok && count > 0;
}

QCoro::Task<std::optional<QString>> PtyTmuxSession::runningProgram()
{
    if (_useTmux || !isRunning())
        co_return std::nullopt;
    if (!_isRemote())
        co_return _child->foregroundProgram();
    co_return co_await _remoteRunningProgram();
}

QCoro::Task<std::optional<QString>> PtyTmuxSession::_remoteRunningProgram()
{
    if (!_remoteShellPid)
        co_return std::nullopt;
    const HostShell shell(_connection, _runner);
    // Named first: g++ 12 destroys some temporaries of a co_await expression twice.
    QStringList arguments{QStringLiteral("-c"), foregroundProgramScript(*_remoteShellPid)};
    QMap<QString, std::optional<QString>> environment;
    const std::optional<ProbeOutcome> outcome =
        co_await shell.probeProgram(QStringLiteral("sh"), std::move(arguments), std::move(environment));
    const QString name = outcome && outcome->succeeded ? outcome->output.trimmed() : QString();
    if (name.isEmpty())
        co_return std::nullopt;
    // Some systems list the program's path.
    co_return name.section(QLatin1Char('/'), -1);
}

QCoro::Task<> PtyTmuxSession::dispose()
{
    _disposed = true;
    _askpass.reset();
    if (_child) {
        // Only the tab's tmux client ends; the session keeps running in its server. The child may
        // be the very object whose `finished` led here: it goes once its signal has returned.
        _child->disconnect(this);
        _child->terminate();
        _child->deleteLater();
        _child = nullptr;
    }
    co_return;
}

void PtyTmuxSession::_handlePrivateOsc(const QString &code, const QStringList &args)
{
    // Only the first announcement counts: what the shell then runs could print another.
    if (code == QLatin1String(kShellAnnouncementOsc)) {
        if (_isRemote() && !_useTmux && !_remoteShellPid)
            _remoteShellPid = announcedShellPid(args);
        return;
    }
    if (!_integration)
        return;
    if (const std::optional<QString> text = clipboardTextFromOsc(code, args))
        _integration->setClipboardText(*text);
}
