/*
 * Finds programs through the login shell, installs tmux with Homebrew, and picks the system
 * package manager's command from os-release. has runs one script that echoes a marker and then
 * runs command -v, under ProcessRunner with a time limit; isAvailable and hasHomebrew are its two
 * uses, and installViaHomebrew checks with isAvailable once the install has run.
 * systemInstallCommand reads the first os-release file that opens and passes its text to
 * tmuxInstallCommandFor, which tries ID and then each ID_LIKE word against a fixed table.
 */
#include "services/tmux_check.h"

#include "platform/process_runner.h"
#include "util/shell_quote.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QtDebug>

namespace {

// The value of one os-release variable: unquoted, or between single or double quotes.
QString osReleaseValue(const QString &text, const QString &name)
{
    // The multiline option lets ^ and $ match at each line; an absent variable captures nothing
    // and gives an empty string.
    const QRegularExpression line(QStringLiteral("^%1=(.*)$").arg(name), QRegularExpression::MultilineOption);
    QString value = line.match(text).captured(1).trimmed();
    // Only one matching pair of quotes is stripped: ID="debian" gives debian, ID_LIKE="rhel
    // fedora" gives "rhel fedora", while a lone or mismatched quote stays.
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return value;
}

QString installCommandOfFamily(const QString &id)
{
    static const QHash<QString, QString> commands{
        {QStringLiteral("debian"), QStringLiteral("sudo apt install tmux")},
        {QStringLiteral("ubuntu"), QStringLiteral("sudo apt install tmux")},
        {QStringLiteral("fedora"), QStringLiteral("sudo dnf install tmux")},
        {QStringLiteral("rhel"), QStringLiteral("sudo dnf install tmux")},
        {QStringLiteral("centos"), QStringLiteral("sudo dnf install tmux")},
        {QStringLiteral("arch"), QStringLiteral("sudo pacman -S tmux")},
        {QStringLiteral("suse"), QStringLiteral("sudo zypper install tmux")},
        {QStringLiteral("opensuse"), QStringLiteral("sudo zypper install tmux")},
        {QStringLiteral("alpine"), QStringLiteral("sudo apk add tmux")},
    };
    // An unknown family gives an empty string, the caller's sign to try the next one.
    return commands.value(id);
}

} // namespace

QString TmuxCheck::shell()
{
    return loginShell();
}

QCoro::Task<bool> TmuxCheck::has(QString program, std::chrono::milliseconds limit)
{
    // A login profile may print a greeting: only what follows the marker is the answer.
    static const QString marker = QStringLiteral("--kestrune-probe--");
    // For tmux this is: echo marker; command -v 'tmux'.
    const QString script = QStringLiteral("echo ") + marker + QStringLiteral("; command -v ") + shellQuote(program);
    ProcessRequest request{shell(), {QStringLiteral("-l"), QStringLiteral("-c"), script}, {}, {}, {}};
    request.timeLimit = limit;
    const ProcessResult result = co_await ProcessRunner::system().run(std::move(request));
    if (result.timedOut)
        qWarning().noquote() << QStringLiteral("Kestrune: the login shell %1 gave no answer within %2 s while looking "
                                               "for %3; %3 counts as missing for now.")
                                    .arg(shell())
                                    .arg(limit.count() / 1000.0)
                                    .arg(program);
    const QString output = QString::fromUtf8(result.standardOutput);
    // The last marker counts, so anything before it, a greeting included, is skipped;
    // "Hello\nmarker\n/usr/bin/tmux" leaves "/usr/bin/tmux".
    const qsizetype answer = output.lastIndexOf(marker);
    // command -v prints nothing when the program is missing, so an empty remainder is "not found",
    // as are a shell that never started, a timeout and output with no marker.
    co_return result.started && !result.timedOut && answer >= 0
        && !output.mid(answer + marker.size()).trimmed().isEmpty();
}

QCoro::Task<bool> TmuxCheck::isAvailable()
{
    co_return co_await has(QStringLiteral("tmux"));
}

QCoro::Task<bool> TmuxCheck::hasHomebrew()
{
    co_return co_await has(QStringLiteral("brew"));
}

QCoro::Task<bool> TmuxCheck::installViaHomebrew()
{
    ProcessRequest request{shell(), {QStringLiteral("-l"), QStringLiteral("-c"), homebrewInstallCommand()}, {}, {}, {}};
    request.timeLimit = kInstallLimit;
    // The install's result and output are ignored: the later search decides.
    co_await ProcessRunner::system().run(std::move(request));
    co_return co_await isAvailable();
}

QString TmuxCheck::homebrewInstallCommand()
{
    return QStringLiteral("brew install tmux");
}

std::optional<QString> TmuxCheck::systemInstallCommand(const QString &osReleasePath)
{
#ifdef Q_OS_MACOS
    // On macOS only an explicit path is read; without one there is no system command.
    if (osReleasePath.isEmpty())
        return std::nullopt;
#endif
    const QStringList candidates = osReleasePath.isEmpty()
        ? QStringList{QStringLiteral("/etc/os-release"), QStringLiteral("/usr/lib/os-release")}
        : QStringList{osReleasePath};
    for (const QString &path : candidates) {
        QFile file(path);
        // The first file that opens decides: if /etc/os-release opens but names no known family,
        // /usr/lib/os-release is never read.
        if (file.open(QIODevice::ReadOnly))
            return tmuxInstallCommandFor(QString::fromUtf8(file.readAll()));
    }
    return std::nullopt;
}

std::optional<QString> tmuxInstallCommandFor(const QString &osRelease)
{
    // An ID not in the table with ID_LIKE="ubuntu debian" gives apt through ubuntu.
    QStringList families{osReleaseValue(osRelease, QStringLiteral("ID"))};
    families += osReleaseValue(osRelease, QStringLiteral("ID_LIKE")).split(u' ', Qt::SkipEmptyParts);
    for (const QString &family : std::as_const(families)) {
        // Lower-casing lets "Debian" match the table's keys.
        const QString command = installCommandOfFamily(family.toLower());
        if (!command.isEmpty())
            return command;
    }
    return std::nullopt;
}
