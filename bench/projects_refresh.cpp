// How long the sidebar waits for Git state, and what one sidebar rebuild costs.
//
// 500 project folders, 200 of them Git repositories (a third of those dirty). Measured in the
// same run, alternating, several rounds each:
//   kestrune  - from AppState::refreshProjects to the notification that brings the last Git state;
//   bare git  - a plain loop running the same two git commands per folder, in the same shell
//               program as Kestrune's login shell (not as a login shell), and in /bin/sh;
//   CPU       - the CPU time of the child processes of each (steadier than wall time on a busy
//               machine);
//   discovery - the synchronous listing of the root (it runs on the UI thread by design);
//   UI stall  - the longest gap seen by a 1 ms timer on the UI thread during the Kestrune run,
//               and how long refreshProjects holds the UI thread before its first wait;
//   rebuild   - one sidebar rebuild (rows read from AppState) with the 500 projects, and one
//               full repaint of the visible part.
// Usage: projects_refresh [rounds]   (QT_QPA_PLATFORM=offscreen works). HOME is a fresh empty
// folder unless KESTRUNE_BENCH_KEEP_HOME is set.

#include "workspace/app_state.h"
#include "platform/process_runner.h"
#include "services/git_status.h"
#include "services/projects.h"
#include "services/settings.h"
#include "widgets/sidebar.h"
#include "widgets/sidebar_list.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {

constexpr int kFolders = 500;
constexpr int kRepos = 200;

bool run(const QString &dir, const QStringList &args)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(args.first(), args.mid(1));
    return p.waitForFinished(-1) && p.exitCode() == 0;
}

void writeFile(const QString &path, const QByteArray &text)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(text);
}

QStringList makeTree(const QString &root)
{
    QStringList paths;
    for (int i = 0; i < kFolders; ++i) {
        const QString dir = root + QStringLiteral("/project-%1").arg(i, 3, 10, QLatin1Char('0'));
        QDir().mkpath(dir);
        paths.append(dir);
        if (i % (kFolders / kRepos) != 0 || i / (kFolders / kRepos) >= kRepos)
            continue;
        writeFile(dir + QStringLiteral("/README"), "x\n");
        run(dir, {"git", "-c", "init.defaultBranch=main", "init", "-q"});
        run(dir, {"git", "add", "README"});
        run(dir, {"git", "-c", "user.name=b", "-c", "user.email=b@b", "-c", "commit.gpgsign=false",
                  "commit", "-q", "-m", "init"});
        if (i % 3 == 0)
            writeFile(dir + QStringLiteral("/untracked"), "y\n");
    }
    return paths;
}

// CPU time of every finished child (and their waited-for children): less sensitive to a busy
// machine than wall time.
double childrenCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

// The same git commands as the status script, in a plain non-login shell loop over the folders.
double bareGitLoop(const QString &shell, const QString &listFile, double *cpuMs = nullptr)
{
    const QString loop = QStringLiteral(
        "while IFS= read -r p; do\n"
        "  b=$(git -C \"$p\" rev-parse --abbrev-ref HEAD 2>/dev/null)\n"
        "  if [ -n \"$b\" ]; then\n"
        "    if git -C \"$p\" status --porcelain 2>/dev/null | grep -q .; then d=1; else d=; fi\n"
        "    echo \"$p|@|$b|@|$d\"\n"
        "  fi\n"
        "done < '%1'\n").arg(listFile);
    QElapsedTimer t;
    const double cpu = childrenCpuMs();
    t.start();
    QProcess sh;
    sh.start(shell, {QStringLiteral("-c"), loop});
    sh.waitForFinished(-1);
    if (cpuMs)
        *cpuMs = childrenCpuMs() - cpu;
    return t.nsecsElapsed() / 1e6;
}

struct KestruneRun {
    double ms = 0;
    double cpuMs = 0;
    double worstStallMs = 0;
    double synchronousMs = 0; // the part of refreshProjects that runs before its first wait
    qsizetype gitEntries = 0;
};

KestruneRun kestruneRefresh(AppState &state)
{
    KestruneRun result;
    const ConnectionViewPtr view = state.localView();
    QEventLoop loop;
    QElapsedTimer clock, tick;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        result.worstStallMs = std::max(result.worstStallMs, tick.nsecsElapsed() / 1e6);
        tick.restart();
    });
    const auto done = QObject::connect(&state, &AppState::changed, [&] {
        if (!view->projects().gitInfo().isEmpty()) {
            result.ms = clock.nsecsElapsed() / 1e6;
            loop.quit();
        }
    });
    const double cpu = childrenCpuMs();
    clock.start();
    tick.start();
    ticker.start();
    state.refreshProjects(); // the Git refresh it starts is not awaited: the UI goes on
    result.synchronousMs = clock.nsecsElapsed() / 1e6;
    loop.exec();
    ticker.stop();
    QObject::disconnect(done);
    // The shell has been reaped when its output was taken; give QProcess a moment to be sure.
    QCoreApplication::processEvents();
    result.cpuMs = childrenCpuMs() - cpu;
    result.gitEntries = view->projects().gitInfo().size();
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;

    QTemporaryDir tmp;
    // A clean home: the user's own login profile (whatever it starts) is not Kestrune's cost, and
    // both measures then run git with the same (empty) configuration.
    if (!qEnvironmentVariableIsSet("KESTRUNE_BENCH_KEEP_HOME")) {
        QDir().mkpath(tmp.path() + QStringLiteral("/home"));
        qputenv("HOME", QFile::encodeName(tmp.path() + QStringLiteral("/home")));
    }
    const QString root = tmp.path() + QStringLiteral("/projets");
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::printf("making %d folders, %d repositories...\n", kFolders, kRepos);
    const QStringList paths = makeTree(root);
    const QString listFile = tmp.path() + QStringLiteral("/paths.txt");
    writeFile(listFile, paths.join(u'\n').toUtf8() + "\n");

    Settings settings(std::make_unique<QSettings>(tmp.path() + QStringLiteral("/prefs.ini"), QSettings::IniFormat));
    settings.load();
    settings.setProjectsRoot(root);
    AppState state(settings);
    std::printf("git script: %lld bytes for %d folders; login shell: %s\n",
                qlonglong(gitStatusScript(paths).toUtf8().size()), kFolders, qPrintable(loginShell()));

    // Warm the file system cache and git once.
    const QString shell = loginShell();
    bareGitLoop(shell, listFile);
    kestruneRefresh(state);

    QList<double> kestrune, bare, bareSh, stalls, kestruneCpu, bareCpu, synchronous;
    qsizetype entries = 0;
    for (int i = 0; i < rounds; ++i) {
        double cpu = 0;
        bare.append(bareGitLoop(shell, listFile, &cpu));
        bareCpu.append(cpu);
        bareSh.append(bareGitLoop(QStringLiteral("/bin/sh"), listFile));
        const KestruneRun k = kestruneRefresh(state);
        kestrune.append(k.ms);
        kestruneCpu.append(k.cpuMs);
        stalls.append(k.worstStallMs);
        synchronous.append(k.synchronousMs);
        entries = k.gitEntries;
    }
    const double k = median(kestrune), b = median(bare), bs = median(bareSh);
    std::printf("refresh to last Git state: kestrune %.1f ms; bare git loop in %s %.1f ms (overhead %+.1f %%), "
                "in /bin/sh %.1f ms (%+.1f %%); median of %d; %lld Git states\n",
                k, qPrintable(shell), b, (k - b) / b * 100, bs, (k - bs) / bs * 100, rounds, qlonglong(entries));
    const double kc = median(kestruneCpu), bc = median(bareCpu);
    std::printf("CPU time of the child processes: kestrune %.1f ms, bare git loop in %s %.1f ms (overhead %+.1f %%)\n",
                kc, qPrintable(shell), bc, (kc - bc) / bc * 100);
    std::printf("longest UI-thread stall during the refresh: %.1f ms (worst round %.1f ms); "
                "refreshProjects returns to the event loop after %.1f ms (discovery and shell start)\n",
                median(stalls), *std::max_element(stalls.begin(), stalls.end()), median(synchronous));

    QList<double> discoveries;
    for (int i = 0; i < 50; ++i) {
        QElapsedTimer t;
        t.start();
        const QList<Project> found = Projects::discover({root});
        discoveries.append(t.nsecsElapsed() / 1e6);
        if (found.size() != kFolders)
            return 1;
    }
    std::printf("local discovery of %d folders on the UI thread: %.2f ms (median of 50)\n", kFolders,
                median(discoveries));

    Sidebar sidebar(state, [](ConnectionViewPtr, Project) {}, [](ConnectionViewPtr, Project) {});
    sidebar.resize(Sidebar::kWidth, 900);
    sidebar.show();
    state.toggleFavorite(state.localView(), QStringLiteral("project-007"));
    QList<double> rebuilds, paints;
    QImage image(Sidebar::kWidth, 900, QImage::Format_ARGB32_Premultiplied);
    for (int i = 0; i < 200; ++i) {
        QElapsedTimer t;
        t.start();
        sidebar.list()->rebuild();
        rebuilds.append(t.nsecsElapsed() / 1e6);
        t.restart();
        sidebar.list()->render(&image, {}, QRegion(0, 0, Sidebar::kWidth, 900));
        paints.append(t.nsecsElapsed() / 1e6);
    }
    std::printf("sidebar with %lld rows: rebuild %.3f ms (max %.3f), repaint of 900 px %.3f ms (median of 200)\n",
                qlonglong(sidebar.list()->rows().size()), median(rebuilds),
                *std::max_element(rebuilds.begin(), rebuilds.end()), median(paints));
    return 0;
}
