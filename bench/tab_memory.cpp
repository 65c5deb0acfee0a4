// Resident memory of terminal tabs whose scroll-back fills up: N panes in a tab widget, each
// around a real pseudo-terminal, as a plain-shell tab has them. Each pane's shell cats the given
// file when told to, three times over, so that the second and third rounds show whether memory
// still grows once the 10000-line history is full.
//
//   tab_memory --tabs N --file FILE [--rounds R]
//
// Prints the resident set (VmRSS) after start-up, with the panes idle, and after every round,
// with the history each pane holds and its bytes per line.

#include "platform/pty_process.h"
#include "terminal/core/terminal_emulator.h"
#include "services/settings.h"
#include "widgets/terminal_pane.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kScrollback = 10000;

double residentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

struct Tab {
    std::unique_ptr<TerminalEmulator> emulator;
    std::unique_ptr<PtyProcess> pty;
    TerminalPane *pane = nullptr;
};

// Lets the event loop run until no pane has received output for `quietMs`.
void waitForQuiet(qint64 &lastOutputMs, const QElapsedTimer &clock, int quietMs)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (clock.elapsed() - lastOutputMs >= quietMs)
            loop.quit();
    });
    poll.start(50);
    loop.exec();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int tabCount = 8;
    int rounds = 3;
    QString file;
    QStringList args = app.arguments().mid(1);
    while (args.size() >= 2) {
        const QString option = args.takeFirst();
        const QString value = args.takeFirst();
        if (option == QLatin1String("--tabs"))
            tabCount = value.toInt();
        else if (option == QLatin1String("--file"))
            file = value;
        else if (option == QLatin1String("--rounds"))
            rounds = value.toInt();
    }
    if (file.isEmpty() || tabCount < 1) {
        std::fprintf(stderr, "usage: tab_memory --tabs N --file FILE [--rounds R]\n");
        return 2;
    }

    QTemporaryDir prefsDir;
    Settings settings(std::make_unique<QSettings>(prefsDir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat));
    settings.load();

    QElapsedTimer clock;
    clock.start();
    qint64 lastOutputMs = 0;
    QTabWidget tabs;
    std::vector<Tab> all(static_cast<size_t>(tabCount));
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("TERM"), QStringLiteral("xterm-256color"));
    for (int i = 0; i < tabCount; ++i) {
        Tab &t = all[size_t(i)];
        t.emulator = std::make_unique<TerminalEmulator>(kScrollback);
        t.pty = std::make_unique<PtyProcess>();
        PtyProcess *pty = t.pty.get();
        TerminalEmulator *emulator = t.emulator.get();
        t.pane = new TerminalPane(emulator, [pty](const QByteArray &b) { pty->write(b); }, settings);
        QObject::connect(pty, &PtyProcess::output, emulator, [emulator, &lastOutputMs, &clock](const QByteArray &b) {
            emulator->write(b);
            lastOutputMs = clock.elapsed();
        });
        QObject::connect(emulator, &TerminalEmulator::output, pty, &PtyProcess::write);
        QObject::connect(emulator, &TerminalEmulator::sizeChanged, pty, &PtyProcess::resize);
        tabs.addTab(t.pane, QStringLiteral("tab %1").arg(i + 1));
    }
    const QSizeF cell = all.front().pane->cellSize();
    const QSize paneSize(int(2 * TerminalPane::kPadding + 120 * cell.width()) + 1,
                         int(2 * TerminalPane::kPadding + 40 * cell.height()) + 1);
    tabs.resize(paneSize + QSize(40, 60));
    tabs.show();
    QApplication::processEvents();
    // The tab strip and frame take what the style gives them: take it back off the window.
    tabs.resize(tabs.size() + paneSize - all.front().pane->size());
    QApplication::processEvents();
    // A page that has never been shown keeps its first size: show each once, as a user going
    // through the tabs would, so that every terminal is 120x40 when it fills.
    for (int i = tabCount - 1; i >= 0; --i) {
        tabs.setCurrentIndex(i);
        QApplication::processEvents();
    }
    // Each shell waits for a line, then cats the file: one line per round.
    const QString script = QStringLiteral("while read x; do cat \"$1\"; done");
    for (Tab &t : all) {
        if (!t.pty->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script, QStringLiteral("sh"), file}, env,
                          t.emulator->columns(), t.emulator->rows()))
            return 1;
    }
    waitForQuiet(lastOutputMs, clock, 1000);
    std::printf("%d panes idle: %.1f MB resident\n", tabCount, residentMegabytes());
    double previous = residentMegabytes();
    for (int round = 1; round <= rounds; ++round) {
        for (Tab &t : all)
            t.pty->write("\n");
        waitForQuiet(lastOutputMs, clock, 1500);
        size_t bytes = 0;
        int lines = 0;
        for (const Tab &t : all) {
            bytes += t.emulator->scrollbackBytes();
            lines += t.emulator->scrollbackCount();
        }
        const double now = residentMegabytes();
        std::printf("round %d: %.1f MB resident (%+.1f MB), history %d lines per pane, %.0f bytes per line, "
                    "%.2f MB history per pane, terminals %dx%d\n",
                    round, now, now - previous, lines / tabCount, lines ? double(bytes) / lines : 0.0,
                    double(bytes) / tabCount / (1 << 20), all.back().emulator->columns(), all.back().emulator->rows());
        previous = now;
    }
    std::fflush(stdout);
    for (Tab &t : all)
        t.pty->terminate();
    return 0;
}
