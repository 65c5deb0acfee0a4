// How long the running Kestrune's user-interface thread takes to answer: every 30 ms, a hand-over
// with no folder (what a second start sends to bring the window forward) on the instance's socket,
// timed from the connection to the answer's line. The answer comes from the UI thread's event
// loop, so the time is how long that thread was busy elsewhere (parsing, painting) plus the
// round trip. See bench/README.md ("The window while a tab floods", `ui_stall.sh`).
//
//   ui_stall --socket PATH [--seconds N] [--interval-ms MS] [--label TEXT]
//
// Prints one line: the label, the count of answers, and the median, p95, p99 and worst answer
// times in milliseconds (a request left unanswered for 5 s counts as 5000 ms).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kGiveUpMs = 5000;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One hand-over: connect, send the empty list of folders, read the answer's line.
double answerTime(const std::string &socketPath)
{
    const auto start = Clock::now();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return kGiveUpMs;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return kGiveUpMs;
    }
    static const char kMessage[] = "{\"folders\":[]}\n";
    (void)!::write(fd, kMessage, sizeof kMessage - 1);
    char buffer[256];
    bool answered = false;
    while (!answered) {
        const int left = kGiveUpMs - int(msSince(start));
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, left) <= 0)
            break;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        answered = std::memchr(buffer, '\n', size_t(n)) != nullptr;
    }
    ::close(fd);
    return answered ? msSince(start) : kGiveUpMs;
}

double percentile(const std::vector<double> &sorted, double p)
{
    if (sorted.empty())
        return 0;
    const size_t index = std::min(sorted.size() - 1, size_t(p * double(sorted.size() - 1) + 0.5));
    return sorted[index];
}

} // namespace

int main(int argc, char **argv)
{
    std::string socketPath;
    std::string label = "-";
    double seconds = 10;
    int intervalMs = 30;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const auto next = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
        if (a == "--socket") socketPath = next();
        else if (a == "--seconds") seconds = std::atof(next().c_str());
        else if (a == "--interval-ms") intervalMs = std::atoi(next().c_str());
        else if (a == "--label") label = next();
        else {
            std::fprintf(stderr, "usage: ui_stall --socket PATH [--seconds N] [--interval-ms MS] [--label TEXT]\n");
            return 2;
        }
    }
    if (socketPath.empty()) {
        std::fprintf(stderr, "--socket is required\n");
        return 2;
    }
    std::vector<double> times;
    const auto start = Clock::now();
    auto due = start;
    while (msSince(start) < seconds * 1000) {
        times.push_back(answerTime(socketPath));
        due += std::chrono::milliseconds(intervalMs);
        // A late answer moves the next request on rather than sending a burst to catch up.
        if (due < Clock::now())
            due = Clock::now();
        std::this_thread::sleep_until(due);
    }
    std::sort(times.begin(), times.end());
    std::printf("%s answers=%zu median=%.1f p95=%.1f p99=%.1f worst=%.1f ms\n", label.c_str(), times.size(),
                percentile(times, 0.5), percentile(times, 0.95), percentile(times, 0.99),
                times.empty() ? 0.0 : times.back());
    return 0;
}
