/*
 * Starts a private dbus-daemon and gnome-keyring-daemon for this process. XDG folders under the
 * temporary directory are created and exported first. Then the bus address printed by the daemon
 * is exported, and the keyring is unlocked through its standard input. start reports success only
 * once the secrets service name appears on that bus.
 */
#include "private_keyring.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QThread>
#include <csignal>
#include <sys/prctl.h>

bool PrivateKeyring::start()
{
    for (const char *name : {"XDG_RUNTIME_DIR", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
        const QString folder = _dir.path() + u'/' + QString::fromLatin1(name);
        QDir().mkpath(folder);
        // Owner-only permissions, as the XDG runtime folder in particular must be private to its
        // user.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(name, folder.toLocal8Bit());
    }
    // They end with the program even when it is killed.
    for (QProcess *process : {&_bus, &_keyring})
        process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    _bus.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address"});
    if (!_bus.waitForStarted(5000) || !_bus.waitForReadyRead(5000))
        return false;
    // Set before the keyring starts, so the keyring inherits the address and registers on this
    // same bus, which sessionBus below also reaches.
    qputenv("DBUS_SESSION_BUS_ADDRESS", _bus.readLine().trimmed());
    _keyring.start(QStringLiteral("gnome-keyring-daemon"), {"--foreground", "--unlock", "--components=secrets"});
    if (!_keyring.waitForStarted(5000))
        return false;
    _keyring.write("kestrune-demo"); // its unlock password, on its standard input
    _keyring.waitForBytesWritten(5000);
    // Closing standard input ends the password, which the keyring reads in full before unlocking.
    _keyring.closeWriteChannel();
    // Polls up to 100 times at 50 ms intervals, about five seconds in all, for the secrets service
    // name.
    for (int i = 0; i < 100; ++i) {
        if (QDBusConnection::sessionBus().interface()->isServiceRegistered("org.freedesktop.secrets"))
            return true;
        QThread::msleep(50);
    }
    return false;
}

PrivateKeyring::~PrivateKeyring()
{
    // The keyring is ended before the bus it is registered on; each process gets two seconds to
    // exit.
    for (QProcess *process : {&_keyring, &_bus}) {
        process->terminate();
        process->waitForFinished(2000);
    }
}
