#pragma once
#include <QJsonObject>
#include <QString>
#include <optional>

// A saved SSH server. A plain value: an edit replaces the whole record.
struct SshProfile {
    QString id;
    QString name;
    QString host;
    int port = 22;
    QString username;
    QString projectsRoot = QStringLiteral("~/projets");

    // Throws std::invalid_argument when a key holds a value of another JSON type.
    static SshProfile fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    QString toJsonText() const; // keys in their documented order
    static QString newId();
    // A profile from a pasted ssh command line; nothing when it names no destination. Its port is
    // as pasted, even one that is no TCP port (see isValidPort), so that the caller can say so.
    static std::optional<SshProfile> tryParseCommand(const QString &text);

    static constexpr int kMinPort = 1;
    static constexpr int kMaxPort = 65535;
    // A TCP port: from 1 to 65535.
    static bool isValidPort(int port) { return port >= kMinPort && port <= kMaxPort; }
    // What the user is told of a port that is none.
    static QString portRefusal(int port);
    // The same server as `other`: the same host, port and user, whatever the names and roots.
    bool sameTarget(const SshProfile &other) const
    {
        return host == other.host && port == other.port && username == other.username;
    }

    friend bool operator==(const SshProfile &, const SshProfile &) = default;
};
