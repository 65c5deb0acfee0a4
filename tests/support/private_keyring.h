#pragma once
// A session bus and an unlocked keyring of a program's own (benchmarks and demos against the sshd
// fixture), in a temporary folder, ended with it even when the program is killed. start() points
// the XDG folders and DBUS_SESSION_BUS_ADDRESS of this process at them.

#include <QProcess>
#include <QTemporaryDir>

class PrivateKeyring {
public:
    bool start();
    ~PrivateKeyring();

private:
    QTemporaryDir _dir;
    QProcess _bus;
    QProcess _keyring;
};
