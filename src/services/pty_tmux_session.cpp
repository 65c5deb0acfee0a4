#include "services/pty_tmux_session.h"

#include "util/shell_quote.h"
#include "util/tmux_text.h"
#include "platform/process_runner.h"
#include "platform/pty_process.h"
#include "terminal/core/terminal_emulator.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

namespace {

constexpr int kScrollbackLines = 10000;

QString sessionTarget(const Project &project)
{
    return shellQuote(tmuxSessionTarget(project.tmux));
}

QString windowTarget(const Project &project)
{
    return shellQuote(tmuxWindowTarget(project.tmux));
}

QString newSessionCommand(const Project &project)
{
    return QStringLiteral("tmux new-session -d -s ") + shellQuote(tmuxFormatLiteral(project.tmux))
        + QStringLiteral(" -c ") + shellQuote(tmuxFormatLiteral(project.path)) + QStringLiteral(" 2>/dev/null");
}

bool holdsLineEnd(const QByteArray &bytes)
{
    return bytes.contains('\r') || bytes.contains('\n');
}

} // namespace

PtyTmuxSession *PtyTmuxSession::local(Project project, bool useTmux, QObject *parent, ProcessRunner *runner)
{
    return new PtyTmuxSession(std::move(project), useTmux, nullptr, runner, parent);
}

PtyTmuxSession::PtyTmuxSession(Project project, bool useTmux, std::shared_ptr<SshConnection> connection,
                               ProcessRunner *runner, QObject *parent)
    : TmuxSession(parent), _project(std::move(project)), _useTmux(useTmux),
      _connection(std::move(connection)), _runner(runner ? runner : &ProcessRunner::system())
{
    _wireTerminal();
}

PtyTmuxSession::~PtyTmuxSession() = default;

QString PtyTmuxSession::_plainScript(const Project &project)
{
    return QStringLiteral("cd ") + shellQuote(project.path) + QStringLiteral(" 2>/dev/null; exec $SHELL -l");
}

QString PtyTmuxSession::_attachScript(const Project &project)
{
    return newSessionCommand(project)
        + QStringLiteral("; tmux set -g mouse on; tmux set -u -t ") + windowTarget(project)
        + QStringLiteral(" mouse 2>/dev/null; tmux set -g set-clipboard on; exec tmux attach -d -t ")
        + sessionTarget(project);
}

QString PtyTmuxSession::_probeScript(const Project &project)
{
    return newSessionCommand(project) + QStringLiteral("; tmux list-clients -t ") + sessionTarget(project)
        + QStringLiteral(" 2>/dev/null | wc -l");
}

QStringList PtyTmuxSession::_command(const QString &script) const
{
    // A server tab runs the script through its ssh connection instead; that branch belongs with
    // the remote constructor.
    Q_ASSERT(!_isRemote());
    return {loginShell(), QStringLiteral("-l"), QStringLiteral("-c"), script};
}

QProcessEnvironment PtyTmuxSession::_childEnvironment(const QProcessEnvironment &from)
{
    QProcessEnvironment env;
    env.insert(QStringLiteral("TERM"), QStringLiteral("xterm-256color"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
    // LC_TYPE is kept for users who set it by that name; LC_CTYPE is the variable systems read.
    // TMUX_TMPDIR makes the tab attach to the same tmux server that the listings and probes see.
    static const char *const copied[] = {"LOGNAME", "USER", "DISPLAY", "LC_TYPE", "LC_CTYPE",
                                         "HOME", "PATH", "TMUX_TMPDIR"};
    for (const char *name : copied) {
        const QString key = QString::fromLatin1(name);
        if (from.contains(key))
            env.insert(key, from.value(key));
    }
    return env;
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
        if (onBell)
            onBell();
    });
    connect(_terminal, &TerminalEmulator::privateOsc, this, &PtyTmuxSession::_handleClipboardOsc);
}

QCoro::Task<> PtyTmuxSession::start()
{
    if (_started)
        co_return;
    _started = true;
    // A server tab prepares its stored-password autofill here, before its child exists.
    const QString script = _useTmux ? _attachScript(_project) : _plainScript(_project);
    QStringList command = _command(script);
    const QString program = command.takeFirst();

    auto *child = new PtyProcess(this);
    connect(child, &PtyProcess::output, this, &PtyTmuxSession::_handleOutput);
    connect(child, &PtyProcess::finished, this, &PtyTmuxSession::_handleFinished);
    if (!child->start(program, command, _childEnvironment(QProcessEnvironment::systemEnvironment()),
                      _terminal->columns(), _terminal->rows())) {
        delete child;
        _startFailed = true;
        // The tab stays open on an explanation rather than a blank screen.
        _terminal->write(_bytes(QStringLiteral("Impossible de lancer « %1 ».\r\n").arg(program)));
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
    if (onOutput && !text.isEmpty())
        onOutput(text);
}

void PtyTmuxSession::_handleFinished()
{
    if (onExit)
        onExit();
}

void PtyTmuxSession::_sendFromTerminal(const QByteArray &bytes)
{
    if (holdsLineEnd(bytes) && onInput)
        onInput();
    // Return is a carriage return to a terminal; pasted line feeds become carriage returns too.
    QByteArray converted = bytes;
    converted.replace('\n', '\r');
    if (isRunning())
        _child->write(converted);
}

void PtyTmuxSession::sendBytes(const QByteArray &bytes)
{
    if (holdsLineEnd(bytes) && onInput)
        onInput();
    if (isRunning())
        _child->write(bytes);
}

QCoro::Task<bool> PtyTmuxSession::hasOtherClient()
{
    if (!_useTmux)
        co_return false;
    Q_ASSERT(!_isRemote()); // a server tab asks the server instead
    try {
        const ProcessResult result = co_await runLoginShell(_probeScript(_project), _runner);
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
        // Only the tab's tmux client ends; the session keeps running in its server.
        _child->disconnect(this);
        _child->terminate();
        delete _child;
        _child = nullptr;
    }
    co_return;
}

void PtyTmuxSession::_handleClipboardOsc(const QString &code, const QStringList &args)
{
    if (code != QStringLiteral("52") || args.size() < 2)
        return;
    const QString data = args.last().trimmed();
    if (data.isEmpty() || data == QStringLiteral("?"))
        return; // a clipboard query is never answered: no program may read the clipboard
    const auto decoded = QByteArray::fromBase64Encoding(data.toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(*decoded);
    if (utf8.hasError() || text.isEmpty())
        return;
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        app->clipboard()->setText(text);
}
