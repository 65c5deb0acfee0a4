#include "platform/pty_reader.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/select.h>
#include <unistd.h>

namespace {

// Bytes read in one go before they are handed over: a pty gives a few KiB per read, and a burst is
// gathered here so that the lock is taken once for many reads.
constexpr qsizetype kGatherBlock = 64 * 1024;
// Output quiet this long gives reading back to the owner: typing is slower than this, a flood is not.
constexpr int kQuietMs = 20;

bool makePipe(int ends[2])
{
    if (::pipe(ends) != 0) {
        ends[0] = ends[1] = -1;
        return false;
    }
    for (int i = 0; i < 2; ++i) {
        fcntl(ends[i], F_SETFL, fcntl(ends[i], F_GETFL) | O_NONBLOCK);
        fcntl(ends[i], F_SETFD, FD_CLOEXEC);
    }
    return true;
}

void closePipe(int ends[2])
{
    for (int i = 0; i < 2; ++i) {
        if (ends[i] >= 0)
            ::close(ends[i]);
        ends[i] = -1;
    }
}

void drainPipe(int fd)
{
    char sink[64];
    while (::read(fd, sink, sizeof sink) > 0) {
    }
}

void poke(int fd)
{
    const char byte = 1;
    ssize_t n;
    do {
        n = ::write(fd, &byte, 1);
    } while (n < 0 && errno == EINTR);
}

// Reads what the terminal holds now into `into`, at most `most` bytes. `closed`: every holder of
// the other side has closed it (EIO on Linux, 0 on macOS).
qsizetype readInto(int master, char *into, qsizetype most, bool &closed)
{
    qsizetype filled = 0;
    closed = false;
    while (filled < most) {
        const ssize_t n = ::read(master, into + filled, size_t(most - filled));
        if (n > 0) {
            filled += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            closed = true;
        break;
    }
    return filled;
}

QByteArray readAvailable(int master, qsizetype most, bool &closed)
{
    QByteArray chunk(most, Qt::Uninitialized);
    chunk.truncate(readInto(master, chunk.data(), most, closed));
    return chunk;
}

} // namespace

PtyReader::PtyReader(int master, qsizetype limit)
    : _master(master), _limit(std::max<qsizetype>(limit, 1)), _gather(std::min(_limit, kGatherBlock), Qt::Uninitialized)
{
    if (!makePipe(_ready) || !makePipe(_wake)) {
        closePipe(_ready);
        closePipe(_wake);
        return;
    }
    _thread = std::thread([this] { _run(); });
}

PtyReader::~PtyReader()
{
    _stop();
    closePipe(_ready);
    closePipe(_wake);
}

void PtyReader::_run()
{
    // Signals stay with the threads that expect them.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);

    for (;;) {
        qsizetype room;
        bool reading;
        {
            std::lock_guard guard(_lock);
            room = _limit - _buffer.size();
            _held = room <= 0;
            reading = _threadReads && room > 0;
        }
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(_wake[0], &readable);
        if (reading)
            FD_SET(_master, &readable);
        timeval quiet{0, kQuietMs * 1000};
        const int n = ::select(std::max(_master, _wake[0]) + 1, &readable, nullptr, nullptr, reading ? &quiet : nullptr);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            _append(nullptr, 0, true);
            return;
        }
        if (n == 0) {
            std::lock_guard guard(_lock);
            _threadReads = false;
            _signalReadyLocked();
            continue;
        }
        if (FD_ISSET(_wake[0], &readable)) {
            drainPipe(_wake[0]);
            if (_stopping.load())
                return;
        }
        if (reading && FD_ISSET(_master, &readable)) {
            bool closed = false;
            const qsizetype n = readInto(_master, _gather.data(), std::min(room, _gather.size()), closed);
            _append(_gather.constData(), n, closed);
            if (closed)
                return;
        }
    }
}

void PtyReader::_append(const char *bytes, qsizetype size, bool closed)
{
    std::lock_guard guard(_lock);
    _buffer.append(bytes, size);
    _closed = _closed || closed;
    if (!_buffer.isEmpty() || _closed)
        _signalReadyLocked();
}

void PtyReader::_signalReadyLocked()
{
    if (_readySignalled)
        return;
    _readySignalled = true;
    poke(_ready[1]);
}

PtyReader::Taken PtyReader::take(qsizetype most)
{
    Taken taken;
    bool resume = false;
    {
        std::lock_guard guard(_lock);
        // Once stopped, only what was drained is left: the owner no longer reads either.
        if (!_threadReads && !_closed && _thread.joinable() && _buffer.size() - _taken < most) {
            bool closed = false;
            const QByteArray chunk = readAvailable(_master, most - (_buffer.size() - _taken), closed);
            _buffer.append(chunk);
            _closed = closed;
            if (!chunk.isEmpty() && !closed) {
                // Output is coming: the thread reads on while this one parses, into room made here.
                _threadReads = true;
                taken.handedOver = true;
                _buffer.reserve(_limit);
            }
        }
        const qsizetype waiting = _buffer.size() - _taken;
        if (waiting > most) {
            // Taken from the front; what is left moves down only once it is no larger than what
            // went before it, so that each byte moves at most once and the thread's room stays.
            taken.bytes = QByteArray(_buffer.constData() + _taken, most);
            _taken += most;
            const qsizetype rest = waiting - most;
            if (_taken >= rest) {
                std::memmove(_buffer.data(), _buffer.constData() + _taken, size_t(rest));
                _buffer.truncate(rest);
                _taken = 0;
            }
        } else if (_threadReads || _taken > 0) {
            taken.bytes = QByteArray(_buffer.constData() + _taken, waiting);
            _buffer.truncate(0);
            _taken = 0;
        } else {
            // The thread no longer appends: its room goes too.
            taken.bytes.swap(_buffer);
        }
        taken.more = _buffer.size() > _taken;
        taken.closed = _closed && !taken.more;
        taken.threadReads = _threadReads;
        if (!taken.more && !_closed && _readySignalled) {
            drainPipe(_ready[0]);
            _readySignalled = false;
        }
        if (_held && _buffer.size() < _limit) {
            _held = false;
            resume = true;
        }
    }
    if (resume)
        _wakeReader();
    return taken;
}

qsizetype PtyReader::buffered() const
{
    std::lock_guard guard(_lock);
    return _buffer.size() - _taken;
}

void PtyReader::_wakeReader()
{
    if (_wake[1] >= 0)
        poke(_wake[1]);
}

void PtyReader::_stop()
{
    if (!_thread.joinable())
        return;
    _stopping = true;
    _wakeReader();
    _thread.join();
}

void PtyReader::stopAndDrain()
{
    _stop();
    bool closed = _closed;
    QByteArray rest;
    // Only what is there now: a background job still holding the terminal cannot delay the end.
    while (!closed) {
        const QByteArray chunk = readAvailable(_master, kGatherBlock, closed);
        if (chunk.isEmpty())
            break;
        rest.append(chunk);
    }
    _append(rest.constData(), rest.size(), closed);
}
