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
    static std::optional<SshProfile> tryParseCommand(const QString &text);

    friend bool operator==(const SshProfile &, const SshProfile &) = default;
};
