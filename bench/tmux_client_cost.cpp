// What the outer terminal changes in the tmux server's work: a stand-in for the terminal holds the
// tmux client's pty, answers tmux's queries as Kestrune's emulator does (or not at all), and drains
// the pty at full speed, through Kestrune's emulator, at a chosen pace, or not at all; then a
// workload is cat'ed in the pane and the tmux server's CPU time (and, under callgrind, its
// instruction count) is read for that cat alone. See bench/README.md ("What the outer terminal
// changes in tmux's work").
//
//   tmux_client_cost --file F [--term T] [--answers kestrune|none] [--options kestrune|bare|detached]
//                    [--drain full|emulate|hold|rate|none] [--hold-after BYTES] [--hold-ms MS]
//                    [--rate BYTES_PER_S] [--burst BYTES] [--size COLSxROWS] [--rounds N] [--callgrind]
//                    [--record FILE]
//
// --record FILE keeps what tmux wrote to the client during the cat (the last round's), to replay
// it into a terminal without tmux (`stty raw; cat FILE`) under a profiler.
//
// Prints one line per round: seconds of cat, tmux server CPU seconds, MB tmux wrote to the client,
// MB it discarded, and the server's instructions (callgrind only).

#include "terminal/core/terminal_emulator.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

struct Options {
    std::string file;
    std::string term = "xterm-256color";
    std::string answers = "kestrune";
    std::string options = "kestrune";
    std::string drain = "full";
    long holdAfter = 256 * 1024;
    int holdMs = 50;
    long rate = 4 * 1024 * 1024;
    long burst = 0;
    int columns = 120;
    int rows = 40;
    int rounds = 1;
    bool callgrind = false;
    std::string record;
};

using Clock = std::chrono::steady_clock;

std::string run(const std::string &command)
{
    std::string out;
    if (FILE *p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

// User and system CPU time of a process, in clock ticks.
std::pair<long, long> cpuTicks(pid_t pid)
{
    FILE *f = fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!f)
        return {0, 0};
    char buf[2048];
    size_t n = fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
    buf[n] = 0;
    // Fields after the command name (which may hold spaces) start past the last ')'.
    const char *p = strrchr(buf, ')');
    long utime = 0, stime = 0;
    if (p)
        sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld", &utime, &stime);
    return {utime, stime};
}

// Context switches of a process (each one a wait of tmux's event loop, or a preemption).
long switches(pid_t pid)
{
    return std::atol(run("awk '/ctxt_switches/ { s += $2 } END { print s }' /proc/" + std::to_string(pid) + "/status").c_str());
}

// The server's instructions since `callgrind_control -z`: dumps the counters and reads the dump.
long long instructions(pid_t server, const std::string &dir)
{
    run("callgrind_control -d " + std::to_string(server) + " >/dev/null 2>&1");
    const std::string totals = run("awk '/^totals:/ { print $2 }' $(ls -t " + dir + "/cg.out." + std::to_string(server)
                                   + ".* | head -1) 2>/dev/null");
    return totals.empty() ? 0 : std::atoll(totals.c_str());
}

class Stand {
public:
    Stand(const Options &o, const std::string &dir)
        : _o(o), _dir(dir), _emulator(0)
    {
        _emulator.resize(o.columns, o.rows);
        QObject::connect(&_emulator, &TerminalEmulator::output, [this](const QByteArray &answer) {
            if (_answering)
                (void)!::write(_master, answer.constData(), answer.size());
        });
    }

    bool start(const std::string &script)
    {
        winsize ws{};
        ws.ws_col = _o.columns;
        ws.ws_row = _o.rows;
        _child = forkpty(&_master, nullptr, nullptr, &ws);
        if (_child < 0)
            return false;
        if (_child == 0) {
            setenv("TERM", _o.term.c_str(), 1);
            execl("/bin/sh", "sh", "-c", script.c_str(), (char *)nullptr);
            _exit(127);
        }
        fcntl(_master, F_SETFL, fcntl(_master, F_GETFL) | O_NONBLOCK);
        return true;
    }

    // Reads during `ms` milliseconds, answering queries (the attach phase).
    void settle(int ms)
    {
        _answering = _o.answers == "kestrune";
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < end)
            pump(10, true);
        _answering = false;
    }

    // One poll of the pty: reads what the chosen pace allows.
    void pump(int timeoutMs, bool attachPhase = false)
    {
        const std::string &mode = _o.drain;
        if (!attachPhase && mode == "none") {
            usleep(timeoutMs * 1000);
            return;
        }
        if (!attachPhase && mode == "hold" && Clock::now() < _heldUntil) {
            usleep(1000);
            return;
        }
        pollfd p{_master, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0)
            return;
        long want = sizeof _buf;
        if (!attachPhase && mode == "rate") {
            const double seconds = std::chrono::duration<double>(Clock::now() - _rateStart).count();
            // A bucket: `burst` bytes at once, then `rate` bytes a second.
            const long allowed = _o.burst + long(seconds * _o.rate) - _rateRead;
            if (allowed <= 0) {
                usleep(1000);
                return;
            }
            want = std::min(want, allowed);
        }
        const ssize_t n = ::read(_master, _buf, want);
        if (n <= 0)
            return;
        _total += n;
        if (!attachPhase && _recording)
            _recording->append(_buf, size_t(n));
        if (attachPhase || mode == "emulate")
            _emulator.write(QByteArrayView(_buf, n));
        if (mode == "rate")
            _rateRead += n;
        if (!attachPhase && mode == "hold") {
            // A flood: after holdAfter bytes with no quiet gap, stop reading for a while.
            const auto now = Clock::now();
            if (now - _lastRead > std::chrono::milliseconds(20))
                _run = 0;
            _lastRead = now;
            _run += n;
            if (_run >= _o.holdAfter) {
                _heldUntil = now + std::chrono::milliseconds(_o.holdMs);
                _run = 0;
                ++_holds;
            }
        }
    }

    void startPace()
    {
        _rateStart = Clock::now();
        _rateRead = 0;
        _total = 0;
        _holds = 0;
    }

    long total() const { return _total; }
    void record(std::string *into) { _recording = into; }
    int holds() const { return _holds; }

    ~Stand()
    {
        if (_child > 0) {
            kill(_child, SIGHUP);
            close(_master);
            waitpid(_child, nullptr, 0);
        }
    }

private:
    const Options &_o;
    std::string _dir;
    TerminalEmulator _emulator;
    int _master = -1;
    pid_t _child = -1;
    bool _answering = false;
    char _buf[64 * 1024];
    long _total = 0;
    Clock::time_point _heldUntil{};
    Clock::time_point _lastRead{};
    long _run = 0;
    int _holds = 0;
    Clock::time_point _rateStart{};
    long _rateRead = 0;
    std::string *_recording = nullptr;
};

int oneRound(const Options &o)
{
    char tmpl[] = "/tmp/tmux-client-cost.XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    setenv("TMUX_TMPDIR", dir.c_str(), 1);
    const std::string tmux = "tmux -f " + dir + "/tmux.conf";
    run("printf 'set -g default-shell /bin/sh\\nset -g exit-empty off\\n' > " + dir + "/tmux.conf");
    // The server starts outside the pty, in the foreground (under callgrind when asked, which then
    // can be driven by callgrind_control), and holds the session the client attaches to.
    const std::string server = (o.callgrind ? "valgrind --tool=callgrind --callgrind-out-file=" + dir + "/cg.out.%p " : "")
        + tmux + " -D";
    run("cd /tmp && (" + server + " >/dev/null 2>&1 &)");
    // new-session would start a server of its own if the socket were not there yet.
    const std::string socket = dir + "/tmux-" + std::to_string(getuid()) + "/default";
    for (int i = 0; i < 300 && access(socket.c_str(), F_OK) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The size of the pane a client of the chosen size would see (one row for the status line).
    run(tmux + " new-session -d -s bench -x " + std::to_string(o.columns) + " -y " + std::to_string(o.rows - 1));
    const pid_t serverPid = std::atoi(run(tmux + " display -p '#{pid}'").c_str());
    if (serverPid <= 0) {
        fprintf(stderr, "no tmux server\n");
        return 1;
    }
    // "detached": no client at all, the floor of tmux's own work on the pane.
    const std::string attach = o.options == "detached" ? std::string("exec sleep 100000")
        : o.options == "kestrune"
        ? tmux + " set -g mouse on; " + tmux + " set -g set-clipboard on; exec " + tmux + " attach -d -t bench"
        : "exec " + tmux + " attach -t bench";
    {
        Stand stand(o, dir);
        stand.start("LANG=C.UTF-8; export LANG; " + attach);
        stand.settle(o.callgrind ? 4000 : 1000);
        const std::string size = run(tmux + " list-clients -F '#{client_width}x#{client_height} #{client_termname}'");
        const auto bytes = [&] {
            long w = 0, d = 0;
            sscanf(run(tmux + " list-clients -F '#{client_written} #{client_discarded}'").c_str(), "%ld %ld", &w, &d);
            return std::pair{w, d};
        };
        const auto [w0, d0] = bytes();
        if (o.callgrind)
            run("callgrind_control -z " + std::to_string(serverPid) + " >/dev/null 2>&1");
        const auto [u0, s0] = cpuTicks(serverPid);
        const long c0 = switches(serverPid);
        const auto start = Clock::now();
        stand.startPace();
        std::string recorded;
        if (!o.record.empty())
            stand.record(&recorded);
        run(tmux + " send-keys -t bench 'clear; cat " + o.file + "; " + tmux + " wait-for -S done' Enter");
        // `wait-for` returns once cat is done; meanwhile the pty is drained at the chosen pace.
        const pid_t waiter = fork();
        if (waiter == 0) {
            execl("/bin/sh", "sh", "-c", (tmux + " wait-for done").c_str(), (char *)nullptr);
            _exit(127);
        }
        while (waitpid(waiter, nullptr, WNOHANG) == 0)
            stand.pump(5);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        // tmux's redraw once the flood is over is part of the cost: drain until quiet.
        stand.settle(o.callgrind ? 3000 : 500);
        if (!o.record.empty()) {
            if (FILE *f = fopen(o.record.c_str(), "wb")) {
                fwrite(recorded.data(), 1, recorded.size(), f);
                fclose(f);
            }
        }
        const auto [u1, s1] = cpuTicks(serverPid);
        const long c1 = switches(serverPid);
        const double hz = sysconf(_SC_CLK_TCK);
        const long long instr = o.callgrind ? instructions(serverPid, dir) : 0;
        const auto [w1, d1] = bytes();
        printf("%s term=%s answers=%s options=%s drain=%s cat=%.3f s tmux_cpu=%.2f s (user %.2f, system %.2f) written=%.1f MB "
               "discarded=%.1f MB read=%.1f MB holds=%d switches=%ld",
               size.c_str(), o.term.c_str(), o.answers.c_str(), o.options.c_str(), o.drain.c_str(), seconds,
               (u1 + s1 - u0 - s0) / hz, (u1 - u0) / hz, (s1 - s0) / hz, (w1 - w0) / 1e6, (d1 - d0) / 1e6, stand.total() / 1e6,
               stand.holds(), c1 - c0);
        if (o.callgrind)
            printf(" tmux_instructions=%.3fG", instr / 1e9);
        printf("\n");
        fflush(stdout);
    }
    run(tmux + " kill-server >/dev/null 2>&1");
    if (o.callgrind)
        std::this_thread::sleep_for(std::chrono::seconds(1));
    run("rm -rf " + dir);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--file") o.file = next();
        else if (a == "--term") o.term = next();
        else if (a == "--answers") o.answers = next();
        else if (a == "--options") o.options = next();
        else if (a == "--drain") o.drain = next();
        else if (a == "--hold-after") o.holdAfter = std::atol(next().c_str());
        else if (a == "--hold-ms") o.holdMs = std::atoi(next().c_str());
        else if (a == "--rate") o.rate = std::atol(next().c_str());
        else if (a == "--burst") o.burst = std::atol(next().c_str());
        else if (a == "--size") sscanf(next().c_str(), "%dx%d", &o.columns, &o.rows);
        else if (a == "--rounds") o.rounds = std::atoi(next().c_str());
        else if (a == "--callgrind") o.callgrind = true;
        else if (a == "--record") o.record = next();
        else {
            fprintf(stderr, "unknown option %s (see the top of bench/tmux_client_cost.cpp)\n", a.c_str());
            return 2;
        }
    }
    if (o.file.empty()) {
        fprintf(stderr, "--file is required\n");
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    for (int r = 0; r < o.rounds; ++r)
        if (oneRound(o) != 0)
            return 1;
    return 0;
}
