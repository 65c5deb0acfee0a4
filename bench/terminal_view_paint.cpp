// Cost of painting a 120x40 terminal: a full repaint after every row changed (glyph lookups and
// layout of every row), and a full repaint of an unchanged screen (the cached rows only).
//
//   QT_QPA_PLATFORM=offscreen terminal_view_paint [iterations]

#include "terminal/core/terminal_emulator.h"
#include "terminal/view/terminal_view.h"
#include "terminal/view/terminal_view_controller.h"
#include "widgets/terminal_pane.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <cstdio>

namespace {
// A screen of coloured, bold and plain words, different on every call.
QByteArray colourfulScreen(int seed)
{
    QByteArray out = "\x1b[H";
    for (int row = 0; row < 40; ++row) {
        int column = 0;
        int word = 0;
        while (column < 112) {
            const int colour = (seed + row * 7 + word * 13) % 256;
            out += "\x1b[38;5;" + QByteArray::number(colour) + (word % 3 == 0 ? ";1m" : "m");
            const QByteArray text = "word" + QByteArray::number((seed + word) % 1000) + ' ';
            out += text;
            column += int(text.size());
            ++word;
        }
        out += "\x1b[0m\x1b[K";
        if (row < 39)
            out += "\r\n";
    }
    return out;
}

double medianMs(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int iterations = argc > 1 ? std::max(1, atoi(argv[1])) : 200;

    TerminalEmulator emulator(10000);
    TerminalViewController controller;
    TerminalView view(&emulator, &controller);
    const QFont font = TerminalPane::textStyle(13);
    view.setPadding(TerminalPane::kPadding);
    view.setTextStyle(font, TerminalPane::measureCell(font));
    const QSizeF cell = view.cellSize();
    view.resize(int(2 * TerminalPane::kPadding + 120 * cell.width()) + 1,
                int(2 * TerminalPane::kPadding + 40 * cell.height()) + 1);
    view.show();
    std::printf("grid %dx%d, cell %.2fx%.2f px\n", emulator.columns(), emulator.rows(), cell.width(), cell.height());

    QImage target(view.size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> changed, unchanged, feed;
    QElapsedTimer timer;
    for (int i = 0; i < iterations; ++i) {
        const QByteArray screen = colourfulScreen(i);
        timer.start();
        emulator.write(screen);
        feed.push_back(timer.nsecsElapsed() / 1e6);
        view.flushDamage();
        timer.start();
        view.render(&target);
        changed.push_back(timer.nsecsElapsed() / 1e6);
        timer.start();
        view.render(&target);
        unchanged.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("emulator write of one screen: %.3f ms (median)\n", medianMs(feed));
    std::printf("full repaint, every row changed: %.3f ms (median of %d)\n", medianMs(changed), iterations);
    std::printf("full repaint, rows cached:       %.3f ms (median of %d)\n", medianMs(unchanged), iterations);
    return 0;
}
