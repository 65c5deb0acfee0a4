/*
 * Lends a stored password to one ssh process through a helper that asks over a local socket.
 * grant() starts the server on first use, a user-only socket in a private temporary folder, and
 * files the password under a fresh random token in an AskpassGrant whose addTo() puts the helper
 * path, socket path and token into the child's environment. _serve() buffers each helper
 * connection until parseRequest() sees a whole request, then _answer() replies with the password
 * once or sends the helper to the terminal. Destroying the grant revokes its entry; the grant
 * reaches the broker through a QPointer, so once the broker is gone it adds nothing and reports
 * spent.
 */
#include "services/askpass_broker.h"

#include "services/password_autofill.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRandomGenerator>
#include <QTimer>

#include <array>
#include <optional>
#include <cstdlib>
#include <unistd.h>

namespace {

// A request is the token, a line feed, the prompt's length in bytes, a line feed and the prompt.
constexpr qsizetype kMaxRequest = 64 * 1024;
// A helper that connects and says nothing is dropped after this long.
constexpr int kClientTimeoutMs = 10000;
const QString kHelperName = QStringLiteral("kestrune-askpass");

// Eight 32-bit words from the system generator make 32 bytes, hex-encoded to 64 ASCII characters,
// so the token is both a hash key and an environment value read back with fromLatin1.
QByteArray newToken()
{
    std::array<quint32, 8> words;
    QRandomGenerator::system()->generate(words.begin(), words.end());
    return QByteArray(reinterpret_cast<const char *>(words.data()), int(sizeof words)).toHex();
}

bool isExecutableFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

// The token and prompt of a complete request; nothing while more bytes are to come.
std::optional<std::pair<QByteArray, QString>> parseRequest(const QByteArray &buffer)
{
    const qsizetype tokenEnd = buffer.indexOf('\n');
    if (tokenEnd < 0)
        return std::nullopt;
    const qsizetype lengthEnd = buffer.indexOf('\n', tokenEnd + 1);
    if (lengthEnd < 0)
        return std::nullopt;
    bool ok = false;
    const qsizetype length = buffer.mid(tokenEnd + 1, lengthEnd - tokenEnd - 1).toLongLong(&ok);
    // Example: "abc\n5\nhello" gives tokenEnd 3, lengthEnd 5, length 5, and needs 5+1+5 = 11
    // bytes, which it has. A non-numeric or negative length looks the same as an incomplete
    // request, so the socket waits until the size cap or the timeout aborts it. Bytes after the
    // prompt are ignored.
    if (!ok || length < 0 || buffer.size() < lengthEnd + 1 + length)
        return std::nullopt;
    return std::make_pair(buffer.left(tokenEnd), QString::fromUtf8(buffer.mid(lengthEnd + 1, length)));
}

} // namespace

AskpassGrant::~AskpassGrant()
{
    // A null QPointer means the broker, and with it every entry, is already gone.
    if (_broker)
        _broker->_revoke(_token);
}

void AskpassGrant::addTo(QProcessEnvironment &environment) const
{
    if (!_broker)
        return;
    environment.insert(QStringLiteral("SSH_ASKPASS"), AskpassBroker::helperPath());
    environment.insert(QStringLiteral("SSH_ASKPASS_REQUIRE"), QStringLiteral("force"));
    environment.insert(QStringLiteral("KESTRUNE_ASKPASS_SOCKET"), _broker->socketPath());
    environment.insert(QStringLiteral("KESTRUNE_ASKPASS_TOKEN"), QString::fromLatin1(_token));
}

bool AskpassGrant::spent() const
{
    return !_broker || !_broker->_entries.contains(_token) || _broker->_entries.value(_token).spent;
}

AskpassBroker &AskpassBroker::instance()
{
    // Created on first call and parented to the application object, which deletes it on
    // destruction; with no application yet the parent is null.
    static AskpassBroker *shared = new AskpassBroker(QCoreApplication::instance());
    return *shared;
}

AskpassBroker::AskpassBroker(QObject *parent) : QObject(parent) {}

AskpassBroker::~AskpassBroker()
{
    if (_server)
        _server->close(); // removes the socket file
    // rmdir only removes an empty folder, so it runs after close() has taken the socket file out.
    if (!_folder.isEmpty())
        QDir().rmdir(_folder);
}

QString AskpassBroker::helperPath()
{
    // applicationDirPath() needs an application object, hence the check.
    if (QCoreApplication::instance()) {
        const QString beside = QCoreApplication::applicationDirPath() + u'/' + kHelperName;
        if (isExecutableFile(beside))
            return beside;
    }
#ifdef KESTRUNE_ASKPASS_BUILD_PATH
    // Tests and benchmarks run from other folders of the build tree.
    const QString built = QStringLiteral(KESTRUNE_ASKPASS_BUILD_PATH);
    if (isExecutableFile(built))
        return built;
#endif
    return {};
}

QString AskpassBroker::socketPath() const
{
    return _server ? _server->fullServerName() : QString();
}

std::unique_ptr<AskpassGrant> AskpassBroker::grant(const QString &password)
{
    // The server starts lazily; a failed listen leaves _server null, so the next grant tries
    // again.
    if (helperPath().isEmpty() || (!_server && !_listen()))
        return nullptr;
    QByteArray token = newToken();
    _entries.insert(token, Entry{password, false});
    return std::make_unique<AskpassGrant>(this, std::move(token));
}

bool AskpassBroker::_listen()
{
    // mkdtemp makes the folder readable by this user only: nobody else can reach the socket.
    QByteArray folder = QFile::encodeName(QDir::tempPath() + QStringLiteral("/kestrune-askpass-XXXXXX"));
    // mkdtemp rewrites the XXXXXX in place, which is why it gets the writable buffer.
    if (!::mkdtemp(folder.data()))
        return false;
    _folder = QFile::decodeName(folder);
    auto *server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(_folder + QStringLiteral("/socket"))) {
        delete server;
        // Clearing _folder keeps the destructor from removing it again and lets a later _listen()
        // start afresh.
        QDir().rmdir(_folder);
        _folder.clear();
        return false;
    }
    connect(server, &QLocalServer::newConnection, this, [this] {
        // One signal may stand for several waiting clients, so every pending connection is taken.
        while (QLocalSocket *socket = _server->nextPendingConnection())
            _serve(socket);
    });
    _server = server;
    return true;
}

void AskpassBroker::_serve(QLocalSocket *socket)
{
    // Shared with the readyRead handler so bytes from successive reads accumulate for this one
    // socket.
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // The socket is the timer's context, so the abort cannot reach a socket already deleted.
    QTimer::singleShot(kClientTimeoutMs, socket, [socket] { socket->abort(); });
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
        buffer->append(socket->readAll());
        if (buffer->size() > kMaxRequest) {
            socket->abort();
            return;
        }
        const auto request = parseRequest(*buffer);
        if (!request)
            return;
        QByteArray reply = _answer(request->first, request->second);
        socket->write(reply);
        // Overwrites this buffer's copy of the password once it has been handed to the socket.
        reply.fill('\0');
        // Pending bytes are written before the socket closes; the disconnected signal then deletes
        // it.
        socket->disconnectFromServer();
    });
}

QByteArray AskpassBroker::_answer(const QByteArray &token, const QString &prompt)
{
    static const QByteArray askTerminal = QByteArrayLiteral("T\n");
    const auto it = _entries.find(token);
    // An unknown or revoked token, a spent grant, or a prompt that does not match the password
    // pattern all get the terminal reply.
    if (it == _entries.end() || it->spent || !PasswordAutofill::prompt().match(prompt).hasMatch())
        return askTerminal;
    // Once: a second password prompt means the server refused it, and the user answers then.
    QByteArray reply = 'P' + it->password.toUtf8() + '\n';
    // The entry stays, marked spent and emptied, so spent() reports true until the grant revokes
    // it.
    it->spent = true;
    it->password.fill(QChar(0));
    it->password.clear();
    return reply;
}

void AskpassBroker::_revoke(const QByteArray &token)
{
    const auto it = _entries.find(token);
    if (it == _entries.end())
        return;
    it->password.fill(QChar(0));
    _entries.erase(it);
}
