// Uploads into a remote project: the file streams to ssh's standard input a chunk at a time, so
// a file of any size costs a bounded amount of memory, and the remote side writes it under a
// temporary name that is renamed only once every byte has arrived.
#include "services/ssh_connection.h"

#include "services/attachments.h"
#include "util/shell_quote.h"

#include <QFile>
#include <QProcess>
#include <qcoro/qcorosignal.h>

namespace {

constexpr qint64 kChunk = 256 * 1024;
// The most that waits in the pipe's buffer at any time.
constexpr qint64 kHighWater = 1024 * 1024;

// Run by the server's POSIX shell with the folder, the name and the size as its arguments, so no
// value is ever part of the script's text. A transfer cut short ends `cat` early: the size check
// then fails and the partial file is removed, leaving any older file of that name untouched.
const char *const kUploadScript =
    "dir=$1; part=\"$1/.kestrune-upload-$$\"; "
    "mkdir -p -- \"$dir\" || exit 1; "
    "if cat > \"$part\" && [ \"$(wc -c < \"$part\")\" -eq \"$3\" ] && mv -f -- \"$part\" \"$dir/$2\"; "
    "then exit 0; fi; "
    "rm -f -- \"$part\"; exit 1";

// Feeds the source to the process's standard input as the pipe drains.
class StdinPump {
public:
    StdinPump(QProcess &process, QFile &source, qint64 total, UploadProgress progress)
        : _process(process), _source(source), _total(total), _progress(std::move(progress))
    {
        _connection = QObject::connect(&_process, &QIODevice::bytesWritten, &_process, [this](qint64 written) {
            _written += written;
            _report();
            _fill();
        });
        _fill();
    }
    ~StdinPump() { QObject::disconnect(_connection); }
    StdinPump(const StdinPump &) = delete;
    StdinPump &operator=(const StdinPump &) = delete;

    // The source gave fewer bytes than its size said (it shrank, or a read failed).
    bool sourceFailed() const { return _sourceFailed; }

private:
    void _fill()
    {
        while (!_closed && _process.state() == QProcess::Running && _process.bytesToWrite() < kHighWater) {
            if (_queued == _total) {
                _process.closeWriteChannel();
                _closed = true;
                return;
            }
            const QByteArray chunk = _source.read(std::min(kChunk, _total - _queued));
            if (chunk.isEmpty()) {
                _sourceFailed = _closed = true;
                _process.kill();
                return;
            }
            _process.write(chunk);
            _queued += chunk.size();
        }
    }

    void _report()
    {
        const int percent = _total > 0 ? int(_written * 100 / _total) : 100;
        if (_progress && percent != _lastPercent)
            _progress(percent);
        _lastPercent = percent;
    }

    QProcess &_process;
    QFile &_source;
    QMetaObject::Connection _connection;
    const qint64 _total;
    UploadProgress _progress;
    qint64 _queued = 0;
    qint64 _written = 0;
    int _lastPercent = -1;
    bool _closed = false;
    bool _sourceFailed = false;
};

QString quoted(const QString &text)
{
    return QStringLiteral("«\u00A0%1\u00A0»").arg(text);
}

} // namespace

QString SshConnection::uploadCommand(const QString &projectPath, const QString &fileName, qint64 size)
{
    const QStringList arguments{shellQuote(QString::fromLatin1(kUploadScript)), QStringLiteral("sh"),
                                shellQuote(projectPath + QStringLiteral("/Upload")), shellQuote(fileName),
                                QString::number(size)};
    return QStringLiteral("sh -c ") + arguments.join(u' ');
}

QCoro::Task<QString> SshConnection::uploadFile(QString sourcePath, QString fileName, QString projectPath,
                                               UploadProgress progress)
{
    _checkDestination();
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly))
        throw SshException(QStringLiteral("Impossible de lire %1\u00A0: %2").arg(quoted(fileName), source.errorString()));
    const qint64 size = source.size();

    QProcess ssh;
    ssh.setProgram(QStringLiteral("ssh"));
    ssh.setArguments(batchArgs() << target() << uploadCommand(projectPath, fileName, size));
    ssh.setStandardOutputFile(QProcess::nullDevice());
    ssh.start(QIODevice::ReadWrite);
    while (ssh.state() == QProcess::Starting)
        co_await qCoro(&ssh, &QProcess::stateChanged);
    if (ssh.error() == QProcess::FailedToStart)
        throw SshException(QStringLiteral("Impossible de lancer ssh\u00A0: ") + ssh.errorString());

    StdinPump pump(ssh, source, size, std::move(progress));
    while (ssh.state() != QProcess::NotRunning)
        co_await qCoro(&ssh, &QProcess::finished);

    if (pump.sourceFailed())
        throw SshException(QStringLiteral("Impossible de lire %1 jusqu'au bout\u00A0: le fichier a changé pendant l'envoi.")
                               .arg(quoted(fileName)));
    const int code = ssh.exitStatus() == QProcess::CrashExit ? -1 : ssh.exitCode();
    if (code != 0) {
        const QString error = QString::fromUtf8(ssh.readAllStandardError()).trimmed();
        throw SshException(error.isEmpty() ? QStringLiteral("Échec de l'envoi du fichier (code %1).").arg(code) : error);
    }
    co_return Attachments::uploadedPath(fileName);
}
