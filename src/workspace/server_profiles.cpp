/*
 * Holds the saved profiles and the last connection error. `changed` is emitted only when a new
 * value differs from the stored one.
 */
#include "workspace/server_profiles.h"

void ServerProfiles::replace(QList<SshProfile> profiles)
{
    // Reading the same list again redraws nothing.
    if (profiles == _profiles)
        return;
    _profiles = std::move(profiles);
    emit changed();
}

void ServerProfiles::setConnectionError(std::optional<QString> error)
{
    if (error == _connectionError)
        return;
    _connectionError = std::move(error);
    emit changed();
}
