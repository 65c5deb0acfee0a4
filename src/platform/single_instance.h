#pragma once
// One Kestrune per user. The first to start listens on a local socket in the user's runtime
// folder (owner-only); a later start connects, hands over the folders it was given and ends,
// and the running one opens them and comes to the front. A lock file next to the socket makes
// "is one running? then I am" one step, so two starting at once never both listen; a socket
// left by a crashed instance answers nothing and is replaced.

#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

class QLocalServer;
class QLocalSocket;

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        Primary,     // this process listens: it is the running instance
        HandedOver,  // the running instance took the folders: this process ends
        NoAnswer,    // an instance is listening but did not take them in time
        Standalone,  // no socket could be made: run on, alone
    };

    // "kestrune.socket" in the user's runtime folder; empty when there is none.
    static QString defaultSocketPath();

    explicit SingleInstance(QString socketPath, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Becomes the running instance or hands `folders` (absolute paths) to it. Waits at most
    // `timeout` for a running instance's answer. Runs once, before the event loop.
    Role start(const QStringList &folders, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Why the last start was not Primary or HandedOver.
    QString problem() const { return _problem; }
    QString socketPath() const { return _socketPath; }

    // The wire form of a hand-over: one JSON line, and its reading, which keeps only absolute
    // paths of existing folders; none for a line that is not a hand-over.
    static QByteArray handOverMessage(const QStringList &folders);
    static std::optional<QStringList> readHandOver(const QByteArray &line);

signals:
    // Another start handed these folders over (possibly none: it only asks for the window).
    void foldersReceived(const QStringList &folders);

private:
    bool _handOver(QLocalSocket &socket, const QStringList &folders, std::chrono::milliseconds timeout);
    bool _listen();
    void _acceptConnections();
    void _serve(QLocalSocket *client);

    QString _socketPath;
    QString _problem;
    QLocalServer *_server = nullptr;
};
