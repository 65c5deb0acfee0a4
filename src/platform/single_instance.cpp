/*
 * Decides at startup whether this process becomes the one listening instance or hands its folders
 * to an instance already running. `start` first tries to connect. If nothing answers, it takes a
 * lock file, tries once more, and then removes any stale socket and listens. A hand-over is one
 * compact JSON line answered by "ok\n". The listener reads each client's line, emits
 * `foldersReceived`, answers and disconnects, while a timer aborts clients that stay silent.
 */
#include "platform/single_instance.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>

namespace {
// A client with more than 1 MiB waiting before its line ends is aborted.
constexpr qsizetype kMaxMessage = 1 << 20;
constexpr int kClientTimeoutMs = 5000;
const QByteArray kAnswer = "ok\n";

// Waits at most one second, and returns true only once the connection is made.
bool connectTo(QLocalSocket &socket, const QString &path)
{
    socket.connectToServer(path);
    // A local socket answers at once: connected, refused (nobody listening) or missing.
    return socket.waitForConnected(1000);
}
} // namespace

QString SingleInstance::defaultSocketPath()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? QString() : QDir(runtime).filePath(QStringLiteral("kestrune.socket"));
}

SingleInstance::SingleInstance(QString socketPath, QObject *parent)
    : QObject(parent), _socketPath(std::move(socketPath))
{
}

SingleInstance::~SingleInstance() = default;

SingleInstance::Role SingleInstance::start(const QStringList &folders, std::chrono::milliseconds timeout)
{
    if (_socketPath.isEmpty()) {
        _problem = QStringLiteral("aucun dossier d'exécution pour l'utilisateur");
        return Role::Standalone;
    }
    {
        QLocalSocket socket;
        if (connectTo(socket, _socketPath))
            return _handOver(socket, folders, timeout) ? Role::HandedOver : Role::NoAnswer;
    }
    // Nobody answered. Under the lock, look again (another start may have just begun to listen),
    // then take the socket's place.
    QLockFile lock(_socketPath + QStringLiteral(".lock"));
    // The lock wait gets its own full `timeout`. A lock still held by another start after that
    // leaves this process running alone.
    if (!lock.tryLock(int(timeout.count()))) {
        _problem = QStringLiteral("le verrou %1 reste pris").arg(lock.fileName());
        return Role::Standalone;
    }
    QLocalSocket socket;
    if (connectTo(socket, _socketPath))
        return _handOver(socket, folders, timeout) ? Role::HandedOver : Role::NoAnswer;
    return _listen() ? Role::Primary : Role::Standalone;
}

bool SingleInstance::_handOver(QLocalSocket &socket, const QStringList &folders, std::chrono::milliseconds timeout)
{
    socket.write(handOverMessage(folders));
    QByteArray answer;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Reads until a newline arrives or the deadline passes. For example, with 5000 ms and a first
    // read after 1200 ms, the next wait is at most 3800 ms. Any answer other than exactly "ok\n",
    // a partial one included, counts as no answer.
    while (!answer.endsWith('\n')) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !socket.waitForReadyRead(int(left.count())))
            break;
        answer += socket.readAll();
    }
    if (answer == kAnswer)
        return true;
    _problem = QStringLiteral("le Kestrune déjà ouvert ne répond pas");
    return false;
}

bool SingleInstance::_listen()
{
    // A socket file that nobody answers on was left by an instance that crashed.
    QLocalServer::removeServer(_socketPath);
    _server = new QLocalServer(this);
    _server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!_server->listen(_socketPath)) {
        _problem = _server->errorString();
        delete _server;
        _server = nullptr;
        return false;
    }
    connect(_server, &QLocalServer::newConnection, this, &SingleInstance::_acceptConnections);
    return true;
}

void SingleInstance::_acceptConnections()
{
    // Takes every pending connection each time the signal fires.
    while (QLocalSocket *client = _server->nextPendingConnection())
        _serve(client);
}

void SingleInstance::_serve(QLocalSocket *client)
{
    // A client that says nothing, or too much, is dropped.
    QTimer::singleShot(kClientTimeoutMs, client, [client] { client->abort(); });
    connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
    connect(client, &QLocalSocket::readyRead, this, [this, client] {
        if (client->bytesAvailable() > kMaxMessage) {
            client->abort();
            return;
        }
        // A partial line waits for more bytes, and only the first line is ever read.
        if (!client->canReadLine())
            return;
        const std::optional<QStringList> folders = readHandOver(client->readLine());
        if (!folders) {
            client->abort();
            return;
        }
        // A slot on foldersReceived may delete the client. The guard keeps the answer from
        // touching a destroyed socket.
        QPointer<QLocalSocket> alive(client);
        emit foldersReceived(*folders);
        if (!alive)
            return;
        client->write(kAnswer);
        client->disconnectFromServer();
    });
}

QByteArray SingleInstance::handOverMessage(const QStringList &folders)
{
    const QJsonObject message{{QStringLiteral("folders"), QJsonArray::fromStringList(folders)}};
    return QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<QStringList> SingleInstance::readHandOver(const QByteArray &line)
{
    const QJsonDocument document = QJsonDocument::fromJson(line);
    const QJsonValue list = document.object().value(QStringLiteral("folders"));
    // A line that is not a JSON object with a `folders` array is refused. A non-string, relative
    // or missing entry is only skipped, so an empty list is still a valid hand-over.
    if (!document.isObject() || !list.isArray())
        return std::nullopt;
    QStringList folders;
    for (const QJsonValue &value : list.toArray()) {
        const QFileInfo info(value.toString());
        // Checked again here: the paths come from another process.
        if (value.isString() && info.isAbsolute() && info.isDir())
            folders << QDir::cleanPath(info.absoluteFilePath());
    }
    return folders;
}
