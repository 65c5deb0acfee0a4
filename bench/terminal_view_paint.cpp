// Cost of painting a 120x40 terminal, for a screen of coloured words, one of CJK text (drawn
// through a fallback font) and one of accented words mixed with CJK (end_to_end's unicode): a full repaint after every row changed (glyph lookups and layout of
// every row), a full repaint of an unchanged screen (the cached rows only), and the repaint after
// the screen scrolled by one line inside a scroll region, as tmux draws a pane that scrolls.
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
QByteArray cjkRow(int seed)
{
    QString text;
    for (int k = 0; k < 56; ++k)
        text += QChar(char16_t(0x4e00 + (seed * 61 + k * 37) % 0x5000));
    return text.toUtf8() + " ok " + QByteArray::number(seed % 100) + "\x1b[K";
}

// A row of coloured, bold and plain words.
QByteArray colourfulRow(int seed)
{
    QByteArray out;
    int column = 0;
    int word = 0;
    while (column < 112) {
        const int colour = (seed + word * 13) % 256;
        out += "\x1b[38;5;" + QByteArray::number(colour) + (word % 3 == 0 ? ";1m" : "m");
        const QByteArray text = "word" + QByteArray::number((seed + word) % 1000) + ' ';
        out += text;
        column += int(text.size());
        ++word;
    }
    return out + "\x1b[0m\x1b[K";
}

// A row of accented Latin words and CJK characters, as the unicode workload of end_to_end.sh.
QByteArray accentedRow(int seed)
{
    static const char *const words[] = {"café", "élève", "naïve", "garçon", "über", "déjà", "crème", "hôtel",
                                        "中文", "日本語", "한국어", "文字化け", "東京"};
    QByteArray out = QByteArray::number(seed) + ' ';
    int width = int(out.size());
    for (int word = 0; width < 100; ++word) {
        const QByteArray text = QByteArray(words[(seed * 7 + word * 3) % 13]) + ' ';
        out += text;
        width += int(QString::fromUtf8(text).size()) * 2; // at most two cells a character
    }
    return out + "\x1b[K";
}

// A screen of coloured, bold and plain words, different on every call.
QByteArray colourfulScreen(int seed)
{
    QByteArray out = "\x1b[H";
    for (int row = 0; row < 40; ++row) {
        out += colourfulRow(seed + row * 7);
        if (row < 39)
            out += "\r\n";
    }
    return out;
}

// A screen of CJK text (two cells per character), with a few ASCII words between.
QByteArray cjkScreen(int seed)
{
    QByteArray out = "\x1b[H";
    for (int row = 0; row < 40; ++row) {
        out += cjkRow(seed + row);
        if (row < 39)
            out += "\r\n";
    }
    return out;
}

QByteArray accentedScreen(int seed)
{
    QByteArray out = "\x1b[H";
    for (int row = 0; row < 40; ++row) {
        out += accentedRow(seed * 41 + row);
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
    const auto repaintMs = [&](const QByteArray &bytes) {
        emulator.write(bytes);
        view.flushDamage();
        QElapsedTimer timer;
        timer.start();
        view.render(&target);
        return timer.nsecsElapsed() / 1e6;
    };
    struct Screen {
        const char *name;
        QByteArray (*make)(int seed);
        QByteArray (*row)(int seed);
    };
    const Screen screens[] = {{"coloured words", colourfulScreen, colourfulRow},
                              {"CJK text", cjkScreen, cjkRow},
                              {"accented words and CJK", accentedScreen, accentedRow}};
    for (const Screen &screen : screens) {
        std::vector<double> changed, unchanged, scrolled, feed;
        for (int i = 0; i < iterations; ++i) {
            const QByteArray bytes = screen.make(i);
            QElapsedTimer timer;
            timer.start();
            emulator.write(bytes);
            feed.push_back(timer.nsecsElapsed() / 1e6);
            view.flushDamage();
            timer.start();
            view.render(&target);
            changed.push_back(timer.nsecsElapsed() / 1e6);
            timer.start();
            view.render(&target);
            unchanged.push_back(timer.nsecsElapsed() / 1e6);
        }
        // Rows 1-39 scroll, row 40 stays (tmux's status line); a new line comes in at the bottom.
        emulator.write("\x1b[?1049h\x1b[1;39r" + screen.make(0));
        view.flushDamage();
        view.render(&target);
        for (int i = 0; i < iterations; ++i)
            scrolled.push_back(repaintMs("\x1b[39;1H\n" + screen.row(i)));
        emulator.write("\x1b[r\x1b[?1049l");
        std::printf("%s: emulator write of one screen: %.3f ms (median)\n", screen.name, medianMs(feed));
        std::printf("%s: full repaint, every row changed: %.3f ms (median of %d)\n", screen.name, medianMs(changed),
                    iterations);
        std::printf("%s: full repaint, rows cached:       %.3f ms\n", screen.name, medianMs(unchanged));
        std::printf("%s: repaint after a one-line scroll: %.3f ms\n", screen.name, medianMs(scrolled));
    }
    return 0;
}
