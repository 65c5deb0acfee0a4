// How fast a tab takes in a flood of output: the pseudo-terminal alone, then the pseudo-terminal
// feeding the emulator as a local tab does. Prints MB/s for each workload.
#include "platform/pty_process.h"
#include "terminal/core/terminal_emulator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <cstdio>

namespace {

// One run's result: the bytes read from the pseudo-terminal, the wall time from start to finish,
// and how many output signals carried those bytes.
struct Measure {
    qint64 bytes = 0;
    qint64 ms = 0;
    int notifications = 0;
};

// Runs the script under /bin/sh -c in a 120x40 pseudo-terminal and turns a local event loop until
// the process finishes. A non-null emulator also gets every chunk, so the time includes its
// parsing. A failed start returns zero bytes and zero ms.
Measure run(const QString &script, TerminalEmulator *emulator)
{
    Measure m;
    PtyProcess pty;
    QEventLoop loop;
    QObject::connect(&pty, &PtyProcess::output, [&](const QByteArray &b) {
        m.bytes += b.size();
        ++m.notifications;
        if (emulator)
            emulator->write(b);
    });
    // The clock stops only after finished quits the loop.
    QObject::connect(&pty, &PtyProcess::finished, &loop, &QEventLoop::quit);
    // Only PATH and LANG are set; C.UTF-8 gives the UTF-8 workload a UTF-8 locale.
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    QElapsedTimer clock;
    clock.start();
    if (!pty.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}, env, 120, 40))
        return m;
    loop.exec();
    m.ms = clock.elapsed();
    return m;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QList<std::pair<const char *, QString>> workloads = {
        {"seq 1 3000000", QStringLiteral("seq 1 3000000")},
        {"20 MB of 'x' lines", QStringLiteral("yes xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx | head -c 20000000")},
        {"5 MB of UTF-8", QStringLiteral("yes 'été — 東京 ✓ ' | head -c 5000000")},
    };
    for (const auto &[name, script] : workloads) {
        for (const bool withEmulator : {false, true}) {
            // A fresh emulator for every run, so no run inherits another's screen.
            TerminalEmulator emulator(10000);
            emulator.resize(120, 40);
            const Measure m = run(script, withEmulator ? &emulator : nullptr);
            // Bytes/1000/ms is decimal MB/s: 20000000 bytes in 400 ms gives 50.0. A zero time or
            // read count prints 0 instead of dividing.
            std::printf("%-22s %-16s %9lld bytes %6lld ms %8.1f MB/s %7d reads (avg %lld B)\n", name,
                        withEmulator ? "pty + emulator" : "pty only", m.bytes, m.ms,
                        m.ms ? m.bytes / 1000.0 / m.ms : 0.0, m.notifications,
                        m.notifications ? m.bytes / m.notifications : 0);
        }
    }
    return 0;
}
