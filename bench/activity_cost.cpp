// What the activity rules cost on a tab's output path. Every output chunk of a tab goes to the
// terminal emulator, is decoded to text, then counted by the activity tracker, which looks for a
// shell prompt at the chunk's end once more than 500 characters have come. This feeds the four
// workloads of terminal_throughput (files written by `terminal_throughput --write-workloads DIR`,
// line feeds turned back into CRLF as a pty does) in 4 KB chunks and measures, in thread CPU
// time, best of --repeats runs:
//   emulator  TerminalEmulator::write + takeDamage (120x40, 10000 lines of scroll-back)
//   decode    the stateful UTF-8 decoding of the chunk
//   activity  ActivityTracker::noteOutput on the decoded chunk
// and the activity's share of the three. Then the prompt check against the emulator on chunks that
// are one long line of cursor moves (how tmux redraws a screen), where the whole chunk is the last
// line.
// See bench/README.md.

#include "terminal/core/terminal_emulator.h"
#include "workspace/activity_tracker.h"
#include "workspace/shell_prompt.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <vector>

namespace {
constexpr qsizetype kChunk = 4096;

double threadSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double bestOf(int repeats, const std::function<void()> &run)
{
    double best = 1e30;
    for (int i = 0; i < repeats; ++i) {
        const double start = threadSeconds();
        run();
        best = std::min(best, threadSeconds() - start);
    }
    return best;
}

std::vector<QByteArray> chunksOf(const QByteArray &data)
{
    std::vector<QByteArray> chunks;
    for (qsizetype i = 0; i < data.size(); i += kChunk)
        chunks.push_back(data.mid(i, kChunk));
    return chunks;
}

// A screen redrawn the way tmux does it: every row reached by a cursor move, coloured words, no
// line feed anywhere.
QByteArray redrawWithoutLineFeeds(qsizetype size)
{
    QByteArray out;
    for (int row = 1; out.size() < size; row = row % 40 + 1)
        out += "\x1b[" + QByteArray::number(row) + ";1H\x1b[38;5;" + QByteArray::number(row * 6) + "mbuild ok\x1b[39m "
               + QByteArray(60, 'x') + "\x1b[K";
    out.truncate(size - 8);
    return out + "me ~ % ";
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int repeats = 5;
    QString dir;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--repeats") == 0 && i + 1 < argc)
            repeats = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--workloads") == 0 && i + 1 < argc)
            dir = QString::fromLocal8Bit(argv[++i]);
    }
    if (dir.isEmpty()) {
        std::fprintf(stderr, "usage: activity_cost --workloads DIR [--repeats N]\n"
                             "  (DIR from: terminal_throughput --write-workloads DIR)\n");
        return 2;
    }

    std::printf("%-8s %7s %12s %10s %12s %9s\n", "workload", "MB", "emulator ms", "decode ms", "activity ms", "share");
    for (const char *name : {"ascii", "sgr", "seq", "unicode"}) {
        QFile file(dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".txt"));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(file.fileName()));
            return 1;
        }
        QByteArray data = file.readAll();
        data.replace("\n", "\r\n");
        const std::vector<QByteArray> chunks = chunksOf(data);

        const double emulator = bestOf(repeats, [&] {
            TerminalEmulator terminal(10000);
            terminal.resize(120, 40);
            for (const QByteArray &chunk : chunks) {
                terminal.write(chunk);
                terminal.takeDamage();
            }
        });
        std::vector<QString> texts;
        const double decode = bestOf(repeats, [&] {
            texts.clear();
            QStringDecoder decoder(QStringDecoder::Utf8);
            for (const QByteArray &chunk : chunks)
                texts.push_back(decoder.decode(chunk));
        });
        int finishes = 0;
        const double activity = bestOf(repeats, [&] {
            ActivityTracker tracker(Clock::system());
            auto *const session = reinterpret_cast<TmuxSession *>(&tracker); // a key, never used as a session
            finishes = 0;
            for (const QString &text : texts)
                finishes += tracker.noteOutput(session, text);
        });
        const double total = emulator + decode + activity;
        std::printf("%-8s %7.1f %12.1f %10.1f %12.2f %8.2f%%   (%d prompts seen)\n", name, data.size() / 1e6,
                    emulator * 1e3, decode * 1e3, activity * 1e3, 100.0 * activity / total, finishes);
    }

    std::printf("\nchunks that are a single line (a screen redrawn by cursor moves, as tmux does), per chunk:\n");
    for (const qsizetype size : {qsizetype(4096), qsizetype(65536)}) {
        const QByteArray bytes = redrawWithoutLineFeeds(size);
        const QString text = QString::fromUtf8(bytes);
        constexpr int kCalls = 2000;
        const double emulator = bestOf(repeats, [&] {
            TerminalEmulator terminal(10000);
            terminal.resize(120, 40);
            for (int i = 0; i < kCalls; ++i) {
                terminal.write(bytes);
                terminal.takeDamage();
            }
        });
        bool prompt = false;
        const double check = bestOf(repeats, [&] {
            for (int i = 0; i < kCalls; ++i)
                prompt ^= endsWithShellPrompt(text);
        });
        std::printf("  %6lld bytes: emulator %.1f us, prompt check %.1f us (%.2f%%)\n", static_cast<long long>(size),
                    emulator / kCalls * 1e6, check / kCalls * 1e6, 100.0 * check / (emulator + check));
    }
    return 0;
}
