// A terminal pane around a real pseudo-terminal, to look at: runs $SHELL, or the program given
// after "--", in a 120x40 window. "--select C1,R1,C2,R2" selects cells once the program has had
// time to draw, for screenshots of a selection.
//
// "--latency" prints, at the end, how late a 10 ms timer ran while the program printed: how long
// a key or a click would have waited for the event loop.
//
// "--socket PATH" answers hand-overs on PATH as the running Kestrune does (`ui_stall` times them);
// "--hidden" hides the pane once shown, as a tab that is not the active one is.
//
//   terminal_view_demo [--font-size N] [--select c1,r1,c2,r2] [--latency] [--socket PATH] [--hidden]
//                      [-- program args...]

#include "platform/pty_process.h"
#include "platform/single_instance.h"
#include "terminal/core/terminal_emulator.h"
#include "terminal/view/terminal_view_controller.h"
#include "services/settings.h"
#include "widgets/terminal_pane.h"

#include <QApplication>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString program = qEnvironmentVariable("SHELL", QStringLiteral("/bin/sh"));
    QStringList programArgs;
    QList<int> select;
    double fontSize = Settings::kDefaultFontSize;
    bool latency = false;
    QString socketPath;
    bool hidden = false;
    while (!args.isEmpty()) {
        const QString a = args.takeFirst();
        if (a == QLatin1String("--select") && !args.isEmpty()) {
            for (const QString &n : args.takeFirst().split(QLatin1Char(',')))
                select << n.toInt();
        } else if (a == QLatin1String("--latency")) {
            latency = true;
        } else if (a == QLatin1String("--socket") && !args.isEmpty()) {
            socketPath = args.takeFirst();
        } else if (a == QLatin1String("--hidden")) {
            hidden = true;
        } else if (a == QLatin1String("--font-size") && !args.isEmpty()) {
            fontSize = args.takeFirst().toDouble();
        } else if (a == QLatin1String("--") && !args.isEmpty()) {
            program = args.takeFirst();
            programArgs = args;
            args.clear();
        }
    }

    QTemporaryDir prefsDir;
    Settings settings(std::make_unique<QSettings>(prefsDir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat));
    settings.load();
    settings.setFontSize(fontSize);

    TerminalEmulator emulator(10000);
    PtyProcess pty;
    TerminalPane pane(&emulator, [&pty](const QByteArray &b) { pty.write(b); }, settings);
    QObject::connect(&pty, &PtyProcess::output, &emulator, [&emulator](const QByteArray &b) { emulator.write(b); });
    QObject::connect(&emulator, &TerminalEmulator::output, &pty, &PtyProcess::write);
    QObject::connect(&emulator, &TerminalEmulator::sizeChanged, &pty, &PtyProcess::resize);
    QObject::connect(&pty, &PtyProcess::finished, &app, &QApplication::quit);

    const QSizeF cell = pane.cellSize();
    pane.resize(int(2 * TerminalPane::kPadding + 120 * cell.width()) + 1,
                int(2 * TerminalPane::kPadding + 40 * cell.height()) + 1);
    pane.setWindowTitle(QStringLiteral("Kestrune terminal"));
    pane.show();
    if (hidden) {
        app.setQuitOnLastWindowClosed(false);
        QTimer::singleShot(0, &pane, &QWidget::hide);
    }
    SingleInstance instance(socketPath);
    if (!socketPath.isEmpty() && instance.start({}) != SingleInstance::Role::Primary)
        return 1;

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TERM"), QStringLiteral("xterm-256color"));
    env.insert(QStringLiteral("COLORTERM"), QStringLiteral("truecolor"));
    if (!pty.start(program, programArgs, env, emulator.columns(), emulator.rows()))
        return 1;

    if (select.size() == 4) {
        QTimer::singleShot(2000, &pane, [&] {
            TerminalView *view = pane.view();
            pane.controller()->setSelection(view->anchorAt(select[0], select[1]), view->anchorAt(select[2], select[3]));
        });
    }
    std::vector<qint64> lateness;
    QElapsedTimer clock;
    QTimer tick;
    if (latency) {
        clock.start();
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, [&] { lateness.push_back(clock.restart() - 10); });
        tick.start(10);
    }
    const int status = app.exec();
    if (latency && lateness.size() > 5) {
        // The first ticks fall in start-up (fonts, the first frame), not in the output.
        std::printf("first ticks: %lld %lld %lld ms late\n", lateness[0], lateness[1], lateness[2]);
        lateness.erase(lateness.begin(), lateness.begin() + 3);
        std::sort(lateness.begin(), lateness.end());
        std::printf("event loop lateness over %zu ticks: median %lld ms, 99th %lld ms, max %lld ms\n", lateness.size(),
                    lateness[lateness.size() / 2], lateness[lateness.size() * 99 / 100], lateness.back());
    }
    return status;
}
