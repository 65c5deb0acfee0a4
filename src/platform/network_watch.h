#pragma once
// The system's word that the network is back (Qt's network information, where this system has a
// backend for it), so that what waits for a server can try again at once.

#include <QObject>

class NetworkWatch : public QObject {
    Q_OBJECT
public:
    // Null when the system offers no network information.
    static NetworkWatch *start(QObject *parent);

signals:
    // The network went from unreachable (or local only) to reachable.
    void networkBack();

private:
    explicit NetworkWatch(QObject *parent);
    bool _online = true;
};
