#pragma once
// Gives a tab's stored password to that tab's own ssh, and to nothing else. ssh runs Kestrune's
// askpass helper for each prompt (SSH_ASKPASS with SSH_ASKPASS_REQUIRE=force); the helper asks
// here, over a socket in a folder only this user can enter, naming the tab by a random token.
// The broker answers the first prompt that reads like a password prompt with the password, once;
// every other prompt is left to the user on the tab's terminal. The password is never in an
// argument list, an environment, a file or the terminal's text, and a program on the server that
// prints "Password:" reaches nothing: only ssh runs the helper.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QProcessEnvironment>
#include <QString>
#include <memory>

class QLocalServer;
class QLocalSocket;
class AskpassBroker;

// One tab's right to the password, from before its ssh starts until the tab ends (destruction).
class AskpassGrant {
public:
    AskpassGrant(AskpassBroker *broker, QByteArray token) : _broker(broker), _token(std::move(token)) {}
    ~AskpassGrant();
    AskpassGrant(const AskpassGrant &) = delete;
    AskpassGrant &operator=(const AskpassGrant &) = delete;

    // The variables that make ssh ask the helper, added to the child's environment.
    void addTo(QProcessEnvironment &environment) const;
    // The password has been handed out (and forgotten here).
    bool spent() const;

private:
    QPointer<AskpassBroker> _broker;
    QByteArray _token;
};

class AskpassBroker : public QObject {
    Q_OBJECT
public:
    static AskpassBroker &instance();
    explicit AskpassBroker(QObject *parent = nullptr);
    ~AskpassBroker() override;

    // The helper program: next to Kestrune's own executable, or where the build put it. Empty
    // when it cannot be found.
    static QString helperPath();

    // A grant for `password`; null when the helper or the socket is not available (ssh then asks
    // on the terminal as it always does).
    std::unique_ptr<AskpassGrant> grant(const QString &password);

    QString socketPath() const;

private:
    friend class AskpassGrant;
    struct Entry {
        QString password;
        bool spent = false;
    };
    bool _listen();
    void _serve(QLocalSocket *socket);
    // The reply to one prompt of the grant named by `token`.
    QByteArray _answer(const QByteArray &token, const QString &prompt);
    void _revoke(const QByteArray &token);

    QLocalServer *_server = nullptr;
    QString _folder;
    QHash<QByteArray, Entry> _entries;
};
