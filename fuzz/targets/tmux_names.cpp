// tmux name forms, any text as a session name: a real tmux (a private server) keeps exactly the
// name tmuxStoredName predicts, the exact-match target finds that session (unless its name begins
// with '$'), and tmuxGivenName turns the listed name back into one that gives it.

#include "fuzz_check.h"
#include "util/tmux_text.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

namespace {
// A private tmux server for the whole run, killed at exit.
class PrivateTmux {
public:
    PrivateTmux()
    {
        m_environment.insert(QStringLiteral("TMUX_TMPDIR"), m_folder.path());
        m_environment.remove(QStringLiteral("TMUX"));
        // The server stays up between inputs, without a session of its own to collide with.
        run({QStringLiteral("start-server"), QStringLiteral(";"), QStringLiteral("set"), QStringLiteral("-g"),
             QStringLiteral("exit-empty"), QStringLiteral("off")});
    }
    ~PrivateTmux() { run({QStringLiteral("kill-server")}); }

    QByteArray run(const QStringList &arguments, int *exitCode = nullptr) const
    {
        QProcess tmux;
        tmux.setProcessEnvironment(m_environment);
        tmux.start(QStringLiteral("tmux"), QStringList{QStringLiteral("-u"), QStringLiteral("-f"), QStringLiteral("/dev/null")} + arguments);
        const bool finished = tmux.waitForFinished(10000);
        if (exitCode)
            *exitCode = finished && tmux.exitStatus() == QProcess::NormalExit ? tmux.exitCode() : -1;
        return tmux.readAllStandardOutput();
    }

private:
    QTemporaryDir m_folder;
    QProcessEnvironment m_environment = QProcessEnvironment::systemEnvironment();
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static PrivateTmux tmux;
    QString name = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    name.remove(QChar(0)); // an argument cannot hold one
    if (name.isEmpty() || name.size() > 200)
        return 0;
    // One tmux command line (each process costs more than the commands): create the session,
    // print its id and stored name, find it again through the exact-match target, close it.
    const bool targetable = !tmuxStoredName(name).startsWith(u'$');
    QStringList commands{QStringLiteral("new-session"), QStringLiteral("-d"), QStringLiteral("-P"), QStringLiteral("-F"),
                         QStringLiteral("#{session_id}|#{session_name}"), QStringLiteral("-s"), tmuxFormatLiteral(name),
                         QStringLiteral("cat")};
    if (targetable)
        commands << QStringLiteral(";") << QStringLiteral("display-message") << QStringLiteral("-p") << QStringLiteral("-t")
                 << tmuxWindowTarget(name) << QStringLiteral("#{session_id}") << QStringLiteral(";")
                 << QStringLiteral("kill-session") << QStringLiteral("-t") << tmuxSessionTarget(name);
    int code = -1;
    const QStringList lines = QString::fromUtf8(tmux.run(commands, &code)).split(u'\n');
    const QString id = lines.value(0).section(u'|', 0, 0);
    const QString stored = lines.value(0).mid(id.size() + 1);
    if (!targetable) {
        // tmux reads a target that begins with '$' as a session id, even after '=': no name
        // target reaches such a session (Kestrune's own names begin with "ot-").
        tmux.run({QStringLiteral("kill-session"), QStringLiteral("-t"), id});
    }
    fuzzCheck(lines.size() >= 2 && id.startsWith(u'$'), "tmux refused the session");
    if (stored != tmuxStoredName(name))
        fuzzFailure("tmux keeps " + stored.toStdString() + ", predicted " + tmuxStoredName(name).toStdString());
    fuzzCheck(!targetable || (code == 0 && lines.value(1) == id), "the exact-match target misses the session");
    fuzzCheck(tmuxStoredName(tmuxGivenName(stored)) == stored, "the listed name does not read back as a given name");
    return 0;
}
