// This computer's public keys, and their installation in a server's authorized keys.
#include "services/ssh_connection.h"

#include "platform/platform_text.h"
#include "util/shell_quote.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace {

const QString kAuthorizedKeys = QStringLiteral("~/.ssh/authorized_keys");

QString readUtf8(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw SshException(QStringLiteral("Lecture impossible de %1\u00A0: %2").arg(path, file.errorString()));
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(file.readAll());
    if (decoder.hasError())
        throw SshException(QStringLiteral("%1 n'est pas un texte UTF-8 valide.").arg(path));
    return text;
}

// One OpenSSH key line. A file of several lines would add several lines to authorized_keys, and
// a line there may carry options such as a forced command: it is no key to install.
bool isPublicKeyLine(const QString &text)
{
    if (text.contains(u'\n') || text.contains(u'\r'))
        return false;
    return text.startsWith(QLatin1String("ssh-")) || text.startsWith(QLatin1String("ecdsa-"));
}

// One command for the account's shell, each step run only when the previous one succeeded.
// What is created is owner-only; existing files keep their permissions. As OpenSSH's own
// ssh-copy-id does, a last line without its line feed gets one first (the key would otherwise be
// glued to it), and the SELinux context is restored where that tool exists.
QString installCommand(const QStringList &keys)
{
    const QString file = kAuthorizedKeys;
    QStringList steps{
        QStringLiteral("umask 077"),
        QStringLiteral("mkdir -p ~/.ssh"),
        QStringLiteral("{ [ -e %1 ] || touch %1; }").arg(file),
        QStringLiteral("{ [ -z \"$(tail -c 1 %1)\" ] || echo >> %1; }").arg(file),
    };
    // printf, not echo: some shells' echo reads backslashes in a key comment as escapes.
    for (const QString &key : keys)
        steps << QStringLiteral("{ grep -qxF -- %1 %2 || printf '%s\\n' %1 >> %2; }").arg(shellQuote(key), file);
    steps << QStringLiteral("{ if type restorecon >/dev/null 2>&1; then restorecon -F ~/.ssh %1; fi; true; }")
                 .arg(file);
    return steps.join(QStringLiteral(" && "));
}

} // namespace

QStringList SshConnection::localPublicKeys()
{
    const QDir folder(qEnvironmentVariable("HOME") + QStringLiteral("/.ssh"));
    if (!folder.exists())
        return {};
    QStringList keys;
    const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        if (!entry.isFile() || !entry.fileName().endsWith(QLatin1String(".pub")))
            continue;
        const QString text = readUtf8(entry.filePath()).trimmed();
        if (isPublicKeyLine(text))
            keys << text;
    }
    return keys;
}

QCoro::Task<int> SshConnection::installPublicKeys()
{
    const QStringList keys = localPublicKeys();
    if (keys.isEmpty())
        throw SshException(platformText(QStringLiteral(
            "Aucune clé publique trouvée dans ~/.ssh sur ce Mac. Génère-en une avec «\u00A0ssh-keygen\u00A0».")));
    co_await runCommand(installCommand(keys));
    co_return int(keys.size());
}
