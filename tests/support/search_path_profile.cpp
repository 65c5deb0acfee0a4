#include "search_path_profile.h"

#include "tmux_fixture.h"

#include <QDir>
#include <QFile>
#include <QStringList>

namespace {
void writeFile(const QString &path, const QByteArray &content, bool executable = false)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

QByteArray quoted(const QString &path)
{
    // Single quotes keep the path one shell word, spaces included.
    return "'" + path.toLocal8Bit() + "'";
}
} // namespace

SearchPathProfile::SearchPathProfile(const TmuxFixture &fixture, Brew brew)
    : _home(fixture.home()), _bin(fixture.root() + QStringLiteral("/bin"))
{
    QDir().mkpath(_bin);
    // The profile runs after the system's, so its search path is the last word.
    const QByteArray profile = "PS1='$ '\nHISTFILE=/dev/null\nunset PROMPT_COMMAND\n"
                               "echo run >> " + quoted(_home + QStringLiteral("/.profile-runs")) + "\n"
                               "PATH=" + quoted(_bin) + "; export PATH\n";
    // Both files get the same text: a login bash reads .bash_profile when present, and sh reads
    // .profile.
    writeFile(_home + QStringLiteral("/.bash_profile"), profile);
    writeFile(_home + QStringLiteral("/.profile"), profile);
    // With Brew::Missing no brew is written, so the login shell finds no brew at all.
    if (brew == Brew::Missing)
        return;
    // Only shell built-ins and absolute paths: the search path holds nothing else.
    QByteArray script = "#!/bin/sh\necho \"$*\" >> " + quoted(_home + QStringLiteral("/.brew-runs")) + "\n"
                        "while [ -e " + quoted(_home + QStringLiteral("/.brew-hold")) + " ]; do /bin/sleep 0.05; done\n";
    if (brew == Brew::Installs)
        script += "if [ \"$*\" = 'install tmux' ]; then printf '#!/bin/sh\\nexit 0\\n' > " + quoted(_bin + QStringLiteral("/tmux"))
                  + "; /bin/chmod +x " + quoted(_bin + QStringLiteral("/tmux")) + "; fi\n";
    else
        script += "echo 'Error: no bottle available' >&2; exit 1\n";
    writeFile(_bin + QStringLiteral("/brew"), script, true);
}

void SearchPathProfile::addProgram(const QString &name, const QByteArray &script) const
{
    writeFile(_bin + QLatin1Char('/') + name, script, true);
}

int SearchPathProfile::loginShellRuns() const
{
    QFile file(_home + QStringLiteral("/.profile-runs"));
    // Counts one line per profile run; a missing file means no login shell has run yet.
    return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : 0;
}

QStringList SearchPathProfile::brewRuns() const
{
    QFile file(_home + QStringLiteral("/.brew-runs"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Empty lines are skipped, so a brew run with no arguments leaves no entry in the list.
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

void SearchPathProfile::holdInstallation() const
{
    // Only the file's existence matters to the brew loop; its content is empty.
    writeFile(_home + QStringLiteral("/.brew-hold"), {});
}

void SearchPathProfile::releaseInstallation() const
{
    QFile::remove(_home + QStringLiteral("/.brew-hold"));
}
