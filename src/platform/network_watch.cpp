/*
 * Turns Qt's reachability reports into one networkBack signal: start loads a backend that reports
 * reachability, else returns null, and the watch then emits only when the state goes from offline
 * to online.
 */
#include "platform/network_watch.h"

#include <QNetworkInformation>

namespace {

bool isOnline(QNetworkInformation::Reachability reachability)
{
    // Unknown counts as online: a backend that cannot tell must never hold a try back.
    return reachability == QNetworkInformation::Reachability::Online
        || reachability == QNetworkInformation::Reachability::Site
        || reachability == QNetworkInformation::Reachability::Unknown;
}

} // namespace

NetworkWatch *NetworkWatch::start(QObject *parent)
{
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return nullptr;
    return new NetworkWatch(parent);
}

NetworkWatch::NetworkWatch(QObject *parent) : QObject(parent)
{
    QNetworkInformation *information = QNetworkInformation::instance();
    // Seeded from the current state, so starting while already online emits nothing.
    _online = isOnline(information->reachability());
    connect(information, &QNetworkInformation::reachabilityChanged, this,
            [this](QNetworkInformation::Reachability reachability) {
                const bool online = isOnline(reachability);
                // Online to Site, or a repeated Online, stays online and emits nothing.
                if (online && !_online)
                    emit networkBack();
                _online = online;
            });
}
