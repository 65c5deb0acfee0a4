#pragma once
// The saved servers as the connections dialog lists them (last read from the secret store), and
// the reason the last server failed to join the workspace.

#include "models/ssh_profile.h"

#include <QList>
#include <QObject>
#include <QString>
#include <optional>

class ServerProfiles : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const QList<SshProfile> &all() const { return _profiles; }
    void replace(QList<SshProfile> profiles);

    const std::optional<QString> &connectionError() const { return _connectionError; }
    void setConnectionError(std::optional<QString> error);

signals:
    void changed();

private:
    QList<SshProfile> _profiles;
    std::optional<QString> _connectionError;
};
