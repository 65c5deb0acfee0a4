#include "services/pty_tmux_session.h"

#include "platform/process_runner.h"
#include "platform/pty_process.h"
#include "services/clipboard_osc.h"
#include "services/tab_scripts.h"
#include "services/terminal_integration.h"
#include "terminal/core/terminal_emulator.h"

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
    return new PtyTmuxSession(std::move(project), useTmux, nullptr, integration, runner, parent);
}

PtyTmuxSession::PtyTmuxSession(Project project, bool useTmux, std::shared_ptr<SshConnection> connection,
                               TerminalIntegration *integration, ProcessRunner *runner, QObject *parent)
    : TmuxSession(parent), _project(std::move(project)), _useTmux(useTmux),
      _connection(std::move(connection)), _integration(integration),
      _runner(runner ? runner : &ProcessRunner::system())
{
    _wireTerminal();
}

PtyTmuxSession::~PtyTmuxSession() = default;

QStringList PtyTmuxSession::_command(const QString &script) const
{
    // A server tab runs the script through its ssh connection instead; that branch belongs with
    // the remote constructor.
    Q_ASSERT(!_isRemote());
    return localTabCommand(script);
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
    // A server tab prepares its stored-password autofill here, before its child exists.
    QStringList command = _command(_useTmux ? attachTabScript(_project) : plainTabScript(_project));
    const QString program = command.takeFirst();

    auto *child = new PtyProcess(this);
    connect(child, &PtyProcess::output, this, &PtyTmuxSession::_handleOutput);
    connect(child, &PtyProcess::finished, this, &PtyTmuxSession::_handleFinished);
    if (!child->start(program, command, tabChildEnvironment(QProcessEnvironment::systemEnvironment()),
                      _terminal->columns(), _terminal->rows())) {
        delete child;
        _startFailed = true;
        // The tab stays open on an explanation rather than a blank screen.
        _terminal->write(QStringLiteral("Impossible de lancer « %1 ».\r\n").arg(program).toUtf8());
        co_return;
    }
    _child = child;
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
    // A server tab's password autofill reads `text` here.
    if (!text.isEmpty())
        emit outputReceived(text);
}

void PtyTmuxSession::_handleFinished()
{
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
    Q_ASSERT(!_isRemote()); // a server tab asks the server instead
    try {
        const ProcessResult result = co_await runLoginShell(takeoverProbeScript(_project), _runner);
        bool ok = false;
        const int count = QString::fromUtf8(result.standardOutput).trimmed().toInt(&ok, 10);
        co_return ok && count > 0;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<> PtyTmuxSession::dispose()
{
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
    if (!_integration)
        return;
    if (const std::optional<QString> text = clipboardTextFromOsc(code, args))
        _integration->setClipboardText(*text);
}
