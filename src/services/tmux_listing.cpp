#include "services/tmux_listing.h"

#include "util/shell_quote.h"

#include <QRandomGenerator>
#include <QStringList>
#include <optional>

namespace {

// 128 random bits in hex: a folder name cannot foresee it.
QString freshMark()
{
    QString mark = QStringLiteral("@");
    for (int i = 0; i < 4; ++i)
        mark += QStringLiteral("%1").arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
    return mark + QLatin1Char('@');
}

} // namespace

qint64 listedNumber(QStringView field)
{
    bool ok = false;
    const qint64 value = field.trimmed().toLongLong(&ok, 10);
    return ok ? value : 0;
}

QString wholeRecords(const QString &output, const QString &mark)
{
    QStringList records;
    std::optional<QString> current;
    // Without the output's last line break, every line that does not begin with the mark is the
    // rest of a field that held a break (or text the login shell printed before the listing).
    QStringView text(output);
    if (text.endsWith(u'\n'))
        text.chop(1);
    for (QStringView line : text.split(u'\n')) {
        if (line.startsWith(mark)) {
            if (current)
                records << *current;
            current = line.mid(mark.size()).toString();
        } else {
            current.reset();
        }
    }
    if (current)
        records << *current;
    return records.join(QLatin1Char('\n'));
}

QCoro::Task<QString> listSessionRecords(ShellRun run, QString fields)
{
    const QString mark = freshMark();
    const QString script = QStringLiteral("tmux list-sessions -F ") + shellQuote(mark + fields) + QStringLiteral(" 2>/dev/null");
    const QString output = co_await run(script);
    co_return wholeRecords(output, mark);
}
