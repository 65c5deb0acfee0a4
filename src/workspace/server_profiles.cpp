#include "workspace/server_profiles.h"

void ServerProfiles::replace(QList<SshProfile> profiles)
{
    _profiles = std::move(profiles);
    emit changed();
}

void ServerProfiles::setConnectionError(std::optional<QString> error)
{
    _connectionError = std::move(error);
    emit changed();
}
