/*
 * Tests single-instance startup at two levels: first the hand-over line parser and SingleInstance
 * objects meeting over a socket in a temporary folder, then the built program run as child
 * processes with its own settings, runtime folder and tmux server. RunningInstance keeps a primary
 * instance on a worker thread, so the test thread can make the second start and then wait for what
 * the first receives. deadSocket fakes the socket file that a crashed or hung instance leaves
 * behind. Program gives every child the same environment and reaps each started process when it is
 * destroyed, so it must outlive the checks on those processes.
 */
#include "platform/single_instance.h"
#include "models/project.h"
#include "tmux_fixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using Role = SingleInstance::Role;
using namespace std::chrono_literals;

namespace {
// A socket file as an instance leaves it: bound, and listening or not (crashed), never answering.
int deadSocket(const QString &path, bool listening)
{
    // The socket is made by hand so nothing ever accepts on it or answers it. When not listening,
    // a connect is refused; when listening, a connect waits in the backlog of 4 and gets no reply.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = QFile::encodeName(path);
    // Copies the terminating zero too, so the encoded path plus its zero must fit in sun_path.
    std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()) + 1);
    // -1 means no socket file was made; callers check for fd >= 0.
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        return -1;
    if (listening)
        ::listen(fd, 4);
    return fd;
}

// True only if the file exists and no group or other bit is set, so a missing socket also counts
// as a failure.
bool ownerOnly(const QString &path)
{
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    return QFileInfo::exists(path) && !(QFile::permissions(path) & others);
}

// A running Kestrune on its own thread, so that this one can be the second start.
struct RunningInstance {
    QThread thread;
    // Held as a pointer because the object is moved to the worker thread and must be deleted on
    // that thread in the destructor.
    SingleInstance *instance;
    Role role = Role::Standalone;
    QList<QStringList> received;

    explicit RunningInstance(const QString &path) : instance(new SingleInstance(path))
    {
        // The thread must be running before the blocking call in the constructor, or that call
        // would never return.
        thread.start();
        instance->moveToThread(&thread);
        // qApp as the context runs the lambda on the test thread, the thread that QTRY_COMPARE
        // spins, so received is only touched there.
        QObject::connect(instance, &SingleInstance::foldersReceived, qApp,
                         [this](const QStringList &folders) { received << folders; });
        // start runs on the worker thread, and the blocking connection makes the constructor wait
        // for it, so role is set before any test reads it.
        QMetaObject::invokeMethod(instance, [this] { role = instance->start({}); }, Qt::BlockingQueuedConnection);
    }
    ~RunningInstance()
    {
        // Deleted on its own thread while that thread's event loop still runs; only then is the
        // thread stopped and joined.
        QMetaObject::invokeMethod(instance, [this] { delete instance; }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
};

// The real program in a private world: its own HOME, settings, runtime folder and tmux server.
class Program {
public:
    explicit Program(TmuxFixture &tmux) : _tmux(tmux)
    {
        const QString root = tmux.root();
        QDir().mkpath(root + QStringLiteral("/config/Kestrune"));
        QDir().mkpath(root + QStringLiteral("/run"));
        // The runtime folder is owner-only, as the socket's folder is expected to be.
        QFile::setPermissions(root + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // A user who already went through onboarding.
        QSettings(settingsFile(), QSettings::IniFormat).setValue(QStringLiteral("onboardingDone"), true);
        // The child inherits this process's environment with only the config folder, the runtime
        // folder and the platform overridden, so its socket lands at socketPath() and its settings
        // at settingsFile().
        _environment = QProcessEnvironment::systemEnvironment();
        _environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
        _environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/run"));
        _environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }
    ~Program()
    {
        // Each process gets SIGTERM and up to 10 s to end before SIGKILL; the last wait reaps it
        // even if it had already finished.
        for (QProcess *process : std::as_const(_started)) {
            process->terminate();
            if (!process->waitForFinished(10000))
                process->kill();
            process->waitForFinished();
            delete process;
        }
    }

    QString settingsFile() const { return _tmux.root() + QStringLiteral("/config/Kestrune/Kestrune.conf"); }
    QString socketPath() const { return _tmux.root() + QStringLiteral("/run/kestrune.socket"); }

    QProcess *start(const QStringList &folders)
    {
        auto *process = new QProcess;
        process->setProcessEnvironment(_environment);
        process->setWorkingDirectory(_tmux.home());
        process->start(QStringLiteral(KESTRUNE_PROGRAM), folders);
        // Recorded so the destructor ends it even when a check fails partway through a test.
        _started << process;
        return process;
    }
    // Ends it as the desktop does at log-out: SIGTERM, then Qt's normal exit.
    static bool quit(QProcess *process)
    {
        process->terminate();
        // True only if the program ended within 20 s through its own exit and not through a
        // signal.
        return process->waitForFinished(20000) && process->exitStatus() == QProcess::NormalExit;
    }
    // A folder counts as open when its tmux session has at least one attached client.
    bool attached(const QString &folder) const { return !_tmux.clients(tmuxSessionForPath(folder)).isEmpty(); }

private:
    TmuxFixture &_tmux;
    QProcessEnvironment _environment;
    QList<QProcess *> _started;
};
} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT
private slots:
    // '@' is replaced by the temporary folder in both the line and the expected list, so paths are
    // absolute at run time. Folders come back normalised with duplicates kept, so "@/a/" and
    // "@/a/./" both become "@/a".
    void handOverReading_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("isHandOver");
        QTest::addColumn<QStringList>("folders"); // "@" stands for the temporary folder
        QTest::newRow("no folder: only the window") << QByteArray(R"({"folders":[]})") << true << QStringList{};
        QTest::newRow("existing folders, cleaned")
            << QByteArray(R"({"folders":["@/a/","@/a/./"]})") << true << QStringList{"@/a", "@/a"};
        QTest::newRow("relative, missing, a file or not text: dropped")
            << QByteArray(R"({"folders":["a","@/missing","@/file",7,"@/a"]})") << true << QStringList{"@/a"};
        // A line that is not JSON, or lacks a folders key, yields no value at all, not an empty
        // list.
        QTest::newRow("not JSON") << QByteArray("open /etc") << false << QStringList{};
        QTest::newRow("no folder list") << QByteArray(R"({"folder":"@/a"})") << false << QStringList{};
    }
    void handOverReading()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, isHandOver);
        QFETCH(QStringList, folders);
        QTemporaryDir dir;
        // Makes the folder "a" and the plain file "file" that the rows refer to.
        QDir(dir.path()).mkpath(QStringLiteral("a"));
        QFile(dir.filePath(QStringLiteral("file"))).open(QIODevice::WriteOnly);
        const QByteArray root = dir.path().toUtf8();
        const auto read = SingleInstance::readHandOver(line.replace('@', root));
        QCOMPARE(read.has_value(), isHandOver);
        if (read)
            QCOMPARE(*read, folders.replaceInStrings(QStringLiteral("@"), dir.path()));
    }

    void handOverRoundTrip()
    {
        QTemporaryDir dir;
        const QStringList folders{dir.path(), QDir::rootPath()};
        // A message built from a list must read back as the same list, with the root path
        // included.
        QCOMPARE(SingleInstance::readHandOver(SingleInstance::handOverMessage(folders)), folders);
    }

    void firstListensOwnerOnlySecondHandsOver()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("kestrune.socket"));
        RunningInstance first(path);
        // The instance on the worker thread takes the free socket and restricts it to its owner.
        QCOMPARE(first.role, Role::Primary);
        QVERIFY(ownerOnly(path));

        SingleInstance second(path);
        // Started on this thread, second finds the first listening, passes its folder and returns
        // at once; the first gets the list through its event loop, hence the QTRY.
        QCOMPARE(second.start({dir.path()}), Role::HandedOver);
        QTRY_COMPARE(first.received, QList<QStringList>{{dir.path()}});
        SingleInstance third(path);
        // An empty list is still handed over and arrives as an empty entry, so the first receives
        // two lists in order.
        QCOMPARE(third.start({}), Role::HandedOver);
        QTRY_COMPARE(first.received.size(), 2);
        QCOMPARE(first.received.last(), QStringList{});
    }

    void aSocketLeftByACrashIsReplaced()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("kestrune.socket"));
        // Bound but never listening, then closed, the file stays behind as after a crash: a
        // connect is refused, so start must take the path over as Primary.
        const int fd = deadSocket(path, false);
        QVERIFY(fd >= 0);
        ::close(fd);
        QVERIFY(QFileInfo::exists(path));
        SingleInstance instance(path);
        QCOMPARE(instance.start({}), Role::Primary);
        QVERIFY(ownerOnly(path));
    }

    void anInstanceThatNeverAnswersIsReported()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("kestrune.socket"));
        const int fd = deadSocket(path, true);
        QVERIFY(fd >= 0);
        SingleInstance instance(path);
        // The listener queues the connection but never replies, so start gives up after 200 ms
        // instead of its default wait.
        QCOMPARE(instance.start({dir.path()}, 200ms), Role::NoAnswer);
        QCOMPARE(instance.problem(), QStringLiteral("le Kestrune déjà ouvert ne répond pas"));
        // Its socket is left alone: that instance may yet wake up.
        QVERIFY(QFileInfo::exists(path));
        ::close(fd);
    }

    void secondProgramHandsItsFolderToTheFirst()
    {
        TmuxFixture tmux;
        Program program(tmux);
        const QString one = tmux.makeFolder(QStringLiteral("one"));
        const QString two = tmux.makeFolder(QStringLiteral("two"));
        QProcess *first = program.start({one});
        QVERIFY(waitUntil([&] { return program.attached(one); }));
        QVERIFY(ownerOnly(program.socketPath()));

        QProcess *second = program.start({two});
        // After handing over, the second process must exit normally with code 0, and its folder
        // then opens in the first.
        QVERIFY(second->waitForFinished(20000));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QVERIFY(waitUntil([&] { return program.attached(two); }));
        // The first window keeps its tab: nothing took its session over.
        QVERIFY(program.attached(one));
        QCOMPARE(first->state(), QProcess::Running);

        // A folder that cannot open is told, and the running one is not disturbed.
        QProcess *bad = program.start({QStringLiteral("/nonexistent")});
        QVERIFY(bad->waitForFinished(20000));
        // A folder that does not exist makes the starting process exit with 1 and explain on
        // stderr.
        QCOMPARE(bad->exitCode(), 1);
        QVERIFY(bad->readAllStandardError().contains("«\u00A0/nonexistent\u00A0» n'existe pas."));

        // After a normal quit the first has removed its socket and saved both good folders in
        // tabs_local, without the missing one.
        QVERIFY(Program::quit(first));
        QVERIFY(!QFileInfo::exists(program.socketPath()));
        const QString stored = QSettings(program.settingsFile(), QSettings::IniFormat)
                                   .value(QStringLiteral("tabs_local")).toStringList().join(u'\n');
        QVERIFY2(stored.contains(one) && stored.contains(two), qPrintable(stored));
        QVERIFY(!stored.contains(QStringLiteral("nonexistent")));
    }

    void twoProgramsStartingAtOnceMakeOne()
    {
        TmuxFixture tmux;
        Program program(tmux);
        const QString one = tmux.makeFolder(QStringLiteral("one"));
        const QString two = tmux.makeFolder(QStringLiteral("two"));
        // Both start together, so whichever wins the socket becomes primary; the one that ended is
        // only found out afterwards.
        QProcess *a = program.start({one});
        QProcess *b = program.start({two});
        // One of them hands over and ends; the other opens both folders.
        QVERIFY(waitUntil([&] { return a->state() == QProcess::NotRunning || b->state() == QProcess::NotRunning; }));
        QProcess *ended = a->state() == QProcess::NotRunning ? a : b;
        QProcess *running = ended == a ? b : a;
        QCOMPARE(ended->exitCode(), 0);
        QVERIFY(waitUntil([&] { return program.attached(one) && program.attached(two); }));
        QCOMPARE(running->state(), QProcess::Running);
        // Exactly one client per session shows that neither folder was opened twice.
        QCOMPARE(tmux.clients(tmuxSessionForPath(one)).size(), 1);
        QCOMPARE(tmux.clients(tmuxSessionForPath(two)).size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
