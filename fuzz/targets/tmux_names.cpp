// tmux name forms, any text as a session name: a real tmux (a private server) keeps exactly the
// name tmuxStoredName predicts, and the exact-match target finds that session (unless its name
// begins with '$').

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
    int code = -1;
    const QByteArray created = tmux.run({QStringLiteral("new-session"), QStringLiteral("-d"), QStringLiteral("-P"),
                                         QStringLiteral("-F"), QStringLiteral("#{session_id}|#{session_name}"),
                                         QStringLiteral("-s"), tmuxFormatLiteral(name), QStringLiteral("cat")},
                                        &code);
    fuzzCheck(code == 0, "tmux refused the session");
    const QString line = QString::fromUtf8(created).chopped(1);
    const QString id = line.section(u'|', 0, 0);
    const QString stored = line.mid(id.size() + 1);
    if (stored != tmuxStoredName(name))
        fuzzFailure("tmux keeps " + stored.toStdString() + ", predicted " + tmuxStoredName(name).toStdString());
    if (stored.startsWith(u'$')) {
        // tmux reads a target that begins with '$' as a session id, even after '=': no name
        // target reaches such a session (Kestrune's own names begin with "ot-").
        tmux.run({QStringLiteral("kill-session"), QStringLiteral("-t"), id});
        return 0;
    }
    const QByteArray found =
        tmux.run({QStringLiteral("display-message"), QStringLiteral("-p"), QStringLiteral("-t"),
                  tmuxWindowTarget(name), QStringLiteral("#{session_id}")},
                 &code);
    fuzzCheck(code == 0 && QString::fromUtf8(found).trimmed() == id, "the exact-match target misses the session");
    tmux.run({QStringLiteral("kill-session"), QStringLiteral("-t"), id});
    return 0;
}
