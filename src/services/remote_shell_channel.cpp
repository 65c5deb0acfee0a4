#include "services/remote_shell_channel.h"

#include "services/ssh_connection.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <qcoro/qcoroprocess.h>

namespace {
// A shell that has not answered in this time is taken as gone (a network that stopped answering).
constexpr qint64 kAnswerTimeoutMs = 15000;
} // namespace

RemoteShellChannel::RemoteShellChannel(std::shared_ptr<SshConnection> connection, QObject *parent)
    : QObject(parent), _connection(std::move(connection))
{
}

RemoteShellChannel::~RemoteShellChannel()
{
    _stop();
}

bool RemoteShellChannel::isOpen() const
{
    return _process && _process->state() != QProcess::NotRunning;
}

bool RemoteShellChannel::_ensureStarted()
{
    if (isOpen())
        return true;
    _stop();
    _process = new QProcess(this);
    _process->setProcessChannelMode(QProcess::SeparateChannels);
    _process->setStandardErrorFile(QProcess::nullDevice());
    _process->start(QStringLiteral("ssh"), _connection->batchArgs() << _connection->target() << QStringLiteral("sh"));
    return _process->waitForStarted(5000);
}

void RemoteShellChannel::_stop()
{
    if (!_process)
        return;
    // Only the local ssh client ends: the master closes the channel and the remote shell goes.
    _process->kill();
    _process->waitForFinished(1000);
    delete _process;
    _process = nullptr;
    _buffer.clear();
}

QCoro::Task<std::optional<ProbeOutcome>> RemoteShellChannel::run(QString command)
{
    if (_busy || !_connection->connected() || !_ensureStarted())
        co_return std::nullopt;
    _busy = true;
    QPointer<RemoteShellChannel> self(this);
    const QByteArray marker = "kestrune-done-" + QByteArray::number(++_serial) + ' ';
    _buffer.clear();
    _process->write("{ " + command.toUtf8() + "\n} </dev/null 2>&1; echo; echo \"" + marker + "$?\"\n");
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const qsizetype at = _buffer.indexOf(marker);
        const qsizetype end = at < 0 ? -1 : _buffer.indexOf('\n', at);
        if (end >= 0) {
            bool ok = false;
            const int status = _buffer.mid(at + marker.size(), end - at - marker.size()).trimmed().toInt(&ok);
            // The output, less the line feed written before the marker.
            const QString output = QString::fromUtf8(_buffer.first(at > 0 ? at - 1 : 0));
            _buffer.remove(0, end + 1);
            _busy = false;
            co_return ProbeOutcome{ok && status == 0, ok && status == 0 ? output : QString(), output};
        }
        const qint64 left = kAnswerTimeoutMs - waited.elapsed();
        if (left <= 0 || !isOpen()) {
            const bool silent = left <= 0 && isOpen();
            _stop();
            _busy = false;
            // Silent: asking again through another ssh would only wait on the same dead link.
            if (silent)
                co_return ProbeOutcome{false, QString(), QStringLiteral("no answer"), true};
            co_return std::nullopt;
        }
        QPointer<QProcess> process(_process);
        co_await qCoro(_process).waitForReadyRead(int(left));
        if (!self)
            co_return std::nullopt;
        if (process)
            _buffer += process->readAllStandardOutput();
    }
}
