#include "platform/pty_process.h"
#include "platform/pty_reader.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QElapsedTimer>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#if defined(__APPLE__)
#include <libproc.h>
#include <util.h>
#elif defined(__FreeBSD__)
#include <libutil.h>
#else
#include <pty.h>
#include <sys/syscall.h>
#endif

namespace {

// One turn of the event loop hands output over in slices until the time budget is spent, so that
// painting and input keep their turn while a child floods the terminal whatever each byte costs
// (binary output parses twenty times slower than text). Slices stay under the allocator's mmap
// threshold: a larger copy would be mapped and unmapped, page by page, on every turn. The limit
// bounds what the reader thread holds ahead of the interface.
constexpr qsizetype kDeliverySlice = 16 * 1024;
constexpr qint64 kDeliveryBudgetNs = 8'000'000;
constexpr qsizetype kDefaultOutputLimit = 1024 * 1024;
// While the child runs, its end is also polled: a background job that inherited the terminal can
// keep the master open after the child itself has gone.
constexpr int kRunningPollMs = 250;
constexpr int kClosingPollMs = 10;

int exitCodeOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

// Children whose PtyProcess went away before they ended: polled until reaped, so that none stays
// a zombie. A child that ignores the hang-up is killed after a grace period.
class BackgroundReaper : public QObject {
public:
    static BackgroundReaper &instance()
    {
        static BackgroundReaper reaper;
        return reaper;
    }

    void adopt(pid_t pid)
    {
        _children.append({pid, 0});
        if (!_timer.isActive())
            _timer.start();
    }

private:
    struct Orphan {
        pid_t pid;
        int ticks;
    };
    static constexpr int kTickMs = 100;
    static constexpr int kGraceTicks = 50;

    BackgroundReaper()
    {
        _timer.setInterval(kTickMs);
        connect(&_timer, &QTimer::timeout, this, [this] { _tick(); });
    }

    void _tick()
    {
        for (qsizetype i = _children.size() - 1; i >= 0; --i) {
            Orphan &o = _children[i];
            int status = 0;
            const pid_t r = waitpid(o.pid, &status, WNOHANG);
            if (r == o.pid || (r < 0 && errno == ECHILD)) {
                _children.removeAt(i);
                continue;
            }
            if (++o.ticks == kGraceTicks)
                ::kill(o.pid, SIGKILL);
        }
        if (_children.isEmpty())
            _timer.stop();
    }

    QList<Orphan> _children;
    QTimer _timer;
};

QString findProgram(const QString &program, const QProcessEnvironment &environment)
{
    if (program.contains(u'/'))
        return program;
    QString path = environment.value(QStringLiteral("PATH"));
    if (path.isEmpty())
        path = qEnvironmentVariable("PATH", QStringLiteral("/usr/bin:/bin"));
    for (const QString &dir : path.split(u':', Qt::SkipEmptyParts)) {
        const QFileInfo candidate(dir + u'/' + program);
        if (candidate.isFile() && candidate.isExecutable())
            return candidate.filePath();
    }
    return {};
}

// Storage for a NULL-terminated char* array that stays valid across fork().
struct CStringList {
    std::vector<QByteArray> storage;
    std::vector<char *> pointers;

    explicit CStringList(const QStringList &items)
    {
        storage.reserve(items.size());
        for (const QString &s : items)
            storage.push_back(s.toLocal8Bit());
        for (QByteArray &b : storage)
            pointers.push_back(b.data());
        pointers.push_back(nullptr);
    }
    char **data() { return pointers.data(); }
};

void closeDescriptorsFrom(int first)
{
#if defined(__linux__) && defined(SYS_close_range)
    if (syscall(SYS_close_range, first, ~0U, 0) == 0)
        return;
#endif
    const long max = sysconf(_SC_OPEN_MAX);
    for (long fd = first; fd < (max > 0 && max < 65536 ? max : 65536); ++fd)
        ::close(int(fd));
}

// Runs in the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void execChild(const char *path, char **argv, char **envp, int errorPipe)
{
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig)
        sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);

    // The error pipe moves to descriptor 3 so that everything above it can be closed at once.
    if (errorPipe != 3)
        dup2(errorPipe, 3);
    fcntl(3, F_SETFD, FD_CLOEXEC);
    closeDescriptorsFrom(4);

    execve(path, argv, envp);
    const int err = errno;
    [[maybe_unused]] const ssize_t n = ::write(3, &err, sizeof err);
    _exit(127);
}

} // namespace

PtyProcess::PtyProcess(QObject *parent) : QObject(parent), _outputLimit(kDefaultOutputLimit) {}

PtyProcess::~PtyProcess()
{
    _closeMaster();
    if (_pid > 0 && !_reapedWith) {
        int status = 0;
        if (waitpid(_pid, &status, WNOHANG) != _pid)
            BackgroundReaper::instance().adopt(_pid);
    }
}

bool PtyProcess::start(const QString &program, const QStringList &arguments,
                       const QProcessEnvironment &environment, int columns, int rows)
{
    if (_pid > 0)
        return false;
    const QString path = findProgram(program, environment);
    if (path.isEmpty())
        return false;

    const QByteArray pathBytes = path.toLocal8Bit();
    CStringList argv(QStringList{program} + arguments);
    CStringList envp(environment.toStringList());

    int errorPipe[2];
    if (pipe(errorPipe) != 0)
        return false;
    fcntl(errorPipe[0], F_SETFD, FD_CLOEXEC);
    fcntl(errorPipe[1], F_SETFD, FD_CLOEXEC);

    winsize size{};
    size.ws_col = static_cast<unsigned short>(qMax(1, columns));
    size.ws_row = static_cast<unsigned short>(qMax(1, rows));

    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) {
        ::close(errorPipe[0]);
        ::close(errorPipe[1]);
        return false;
    }
    if (pid == 0)
        execChild(pathBytes.constData(), argv.data(), envp.data(), errorPipe[1]);

    ::close(errorPipe[1]);
    // Closed by a successful exec; an errno arrives when exec failed.
    int execError = 0;
    ssize_t n;
    do {
        n = ::read(errorPipe[0], &execError, sizeof execError);
    } while (n < 0 && errno == EINTR);
    ::close(errorPipe[0]);

    _master = master;
    _pid = pid;
    fcntl(_master, F_SETFL, fcntl(_master, F_GETFL) | O_NONBLOCK);
    fcntl(_master, F_SETFD, FD_CLOEXEC);

    if (n > 0) {
        // The child already exited with 127: reap it now so that no zombie and no signal remain.
        _closeMaster();
        int status = 0;
        waitpid(_pid, &status, 0);
        _pid = -1;
        return false;
    }

    _reader = std::make_unique<PtyReader>(_master, _outputLimit);
    if (!_reader->isValid()) {
        // No reader, no session: the child is hung up and reaped in the background.
        _closeMaster();
        BackgroundReaper::instance().adopt(_pid);
        _pid = -1;
        return false;
    }
    _readyNotifier = new QSocketNotifier(_reader->readyDescriptor(), QSocketNotifier::Read, this);
    connect(_readyNotifier, &QSocketNotifier::activated, this, &PtyProcess::_deliver);
    _masterNotifier = new QSocketNotifier(_master, QSocketNotifier::Read, this);
    connect(_masterNotifier, &QSocketNotifier::activated, this, &PtyProcess::_deliver);
    _writeNotifier = new QSocketNotifier(_master, QSocketNotifier::Write, this);
    _writeNotifier->setEnabled(false);
    connect(_writeNotifier, &QSocketNotifier::activated, this, &PtyProcess::_flushWrites);

    _exitPoll = new QTimer(this);
    _exitPoll->setInterval(kRunningPollMs);
    connect(_exitPoll, &QTimer::timeout, this, &PtyProcess::_pollExit);
    _exitPoll->start();
    return true;
}

void PtyProcess::_deliver()
{
    PtyReader::Taken taken;
    bool handedOver = false;
    QElapsedTimer clock;
    clock.start();
    // A receiver may delete this object (the tab closes on some output).
    QPointer<PtyProcess> self(this);
    do {
        if (_reader)
            taken = _reader->take(kDeliverySlice);
        handedOver = handedOver || taken.handedOver;
        if (_masterNotifier)
            _masterNotifier->setEnabled(!taken.threadReads && !taken.closed && !_reapedWith);
        if (!taken.bytes.isEmpty()) {
            emit output(taken.bytes);
            if (!self)
                return;
        }
    } while (taken.more && clock.nsecsElapsed() < kDeliveryBudgetNs);
    if (handedOver && _reader)
        _reader->startReading();
    // More waiting: the ready descriptor stays readable and brings the next turn.
    if (taken.more)
        return;
    if (_reapedWith) {
        _closeMaster();
        _exitCode = _reapedWith;
        emit finished(*_exitCode);
    } else if (taken.closed) {
        _masterClosed();
    }
}

qsizetype PtyProcess::bufferedOutput() const
{
    return _reader ? _reader->buffered() : 0;
}

void PtyProcess::_masterClosed()
{
    _closeMaster();
    if (_exitPoll && !_reapedWith)
        _exitPoll->setInterval(kClosingPollMs);
    // The child normally ends together with its terminal; the timer catches it otherwise.
    _pollExit();
}

void PtyProcess::_pollExit()
{
    if (_pid <= 0 || _reapedWith)
        return;
    int status = 0;
    pid_t r;
    do {
        r = waitpid(_pid, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == 0)
        return;
    _reportExit(r == _pid ? exitCodeOf(status) : -1);
}

void PtyProcess::_reportExit(int code)
{
    // What the child wrote before it ended is delivered before the exit, whole. A background job
    // that still holds the terminal cannot delay the exit: only what is there now is read.
    _reapedWith = code;
    if (_exitPoll)
        _exitPoll->stop();
    if (_reader)
        _reader->stopAndDrain();
    _deliver();
}

void PtyProcess::write(const QByteArray &bytes)
{
    if (_master < 0 || _reapedWith || bytes.isEmpty())
        return;
    _pendingWrites.append(bytes);
    if (!_writeNotifier->isEnabled())
        _flushWrites();
}

void PtyProcess::_flushWrites()
{
    while (_master >= 0 && !_pendingWrites.isEmpty()) {
        const ssize_t n = ::write(_master, _pendingWrites.constData(), size_t(_pendingWrites.size()));
        if (n > 0) {
            _pendingWrites.remove(0, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The child is not reading: wait until the terminal can take more.
            _writeNotifier->setEnabled(true);
            return;
        }
        _pendingWrites.clear();
        break;
    }
    if (_writeNotifier)
        _writeNotifier->setEnabled(false);
}

void PtyProcess::resize(int columns, int rows)
{
    if (_master < 0)
        return;
    winsize size{};
    size.ws_col = static_cast<unsigned short>(qMax(1, columns));
    size.ws_row = static_cast<unsigned short>(qMax(1, rows));
    ioctl(_master, TIOCSWINSZ, &size);
}

void PtyProcess::terminate()
{
    if (!isRunning())
        return;
    // What the child's shell runs in the foreground hangs up with the terminal, as when a terminal
    // window closes: a shell that does not pass the hangup on would leave it running, detached.
    if (_master >= 0) {
        const pid_t group = ::tcgetpgrp(_master);
        if (group > 0 && group != _pid)
            ::kill(-group, SIGHUP);
    }
    ::kill(_pid, SIGTERM);
}

namespace {
// A process's short name ("vim", "python3"), as the system lists it.
QString processName(pid_t pid)
{
#if defined(__APPLE__)
    char name[2 * MAXCOMLEN + 1] = {};
    if (proc_name(pid, name, sizeof name) > 0)
        return QString::fromLocal8Bit(name);
    return QString();
#else
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLocal8Bit(comm.readAll()).trimmed();
#endif
}
} // namespace

std::optional<QString> PtyProcess::foregroundProgram() const
{
    if (!isRunning() || _master < 0)
        return std::nullopt;
    const pid_t group = ::tcgetpgrp(_master);
    if (group <= 0 || group == _pid)
        return std::nullopt;
    // The job's leader names it; one that has just gone still counts as a program.
    return processName(group);
}

void PtyProcess::_closeMaster()
{
    // The reader stops before the master closes: its descriptor number could be reused at once.
    delete _readyNotifier;
    _readyNotifier = nullptr;
    delete _masterNotifier;
    _masterNotifier = nullptr;
    _reader.reset();
    delete _writeNotifier;
    _writeNotifier = nullptr;
    _pendingWrites.clear();
    if (_master >= 0) {
        ::close(_master);
        _master = -1;
    }
}
