// Dropped, picked and pasted files copied into the project of the tab they were given to, on this
// computer or on the tab's server. The tab is named by the caller and kept through every wait: a
// tab switched to meanwhile never receives another tab's files or paths.
#include "workspace/app_state.h"

#include "services/attachments.h"
#include "services/ssh_connection.h"
#include "services/terminal_integration.h"
#include "util/control_characters.h"
#include "util/visible_label.h"
#include "util/user_facing_error.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

QString pasteFailureText(const QString &reason)
{
    return QStringLiteral("Échec de l'image collée\u00A0: ") + reason;
}

} // namespace

std::optional<QString> AppState::uploadRefusal(const TmuxSession *tab) const
{
    const std::shared_ptr<SshConnection> connection = tab ? tab->connection() : nullptr;
    if (!connection || connection->connected())
        return std::nullopt;
    return QStringLiteral("Connexion à «\u00A0%1\u00A0» perdue\u00A0: rien n'a été envoyé.")
        .arg(visibleLabel(connection->profile().name));
}

QCoro::Task<std::optional<QString>> AppState::uploadToTab(QPointer<TmuxSession> tab, QString fileName,
                                                          QString sourcePath, UploadProgress progress)
{
    if (!tab || !_tabs.contains(tab))
        co_return std::nullopt;
    // The path is typed into a shell: a line feed in it would run what follows as a command.
    if (containsControlCharacter(fileName))
        throw UserFacingError(QStringLiteral("Nom de fichier refusé (caractère de contrôle)\u00A0: «\u00A0%1\u00A0»")
                                  .arg(visibleLabel(fileName)));
    const QString projectPath = tab->project().path;
    const std::shared_ptr<SshConnection> connection = tab->connection();
    if (!connection) {
        QString uploaded = co_await Attachments::copyIntoProject(fileName, projectPath, sourcePath, std::move(progress));
        co_return uploaded;
    }
    if (const std::optional<QString> refusal = uploadRefusal(tab))
        throw SshException(*refusal);
    QString uploaded = co_await connection->uploadFile(sourcePath, fileName, projectPath, std::move(progress));
    co_return uploaded;
}

QString AppState::pastedImageName(qint64 msecsSinceEpoch)
{
    return QStringLiteral("image-%1.png").arg(msecsSinceEpoch);
}

QCoro::Task<bool> AppState::tryPasteImage(QPointer<TmuxSession> tab)
{
    if (!tab || !_tabs.contains(tab) || !_integration)
        co_return false;
    const std::optional<QByteArray> image = _integration->clipboardImage();
    if (!image)
        co_return false;
    // From here the clipboard held an image: whatever becomes of it, its text is not pasted.
    if (const std::optional<QString> refusal = uploadRefusal(tab)) {
        emit notice(pasteFailureText(*refusal));
        co_return true;
    }
    // A folder of our own, readable by us alone and under a name nobody can guess: in the shared
    // temporary folder another user could otherwise place a link under the image's name first.
    // Removed with everything in it whichever way this ends.
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/kestrune-paste-XXXXXX"));
    const QString name = pastedImageName(QDateTime::currentMSecsSinceEpoch());
    const QString path = folder.filePath(name);
    QFile file(path);
    if (!folder.isValid() || !file.open(QIODevice::WriteOnly) || file.write(*image) != image->size() || !file.flush()) {
        emit notice(pasteFailureText(QStringLiteral("impossible de l'écrire dans le dossier temporaire.")));
        co_return true;
    }
    file.close();
    QPointer<AppState> self(this);
    std::optional<QString> uploaded;
    try {
        uploaded = co_await uploadToTab(tab, name, path);
    } catch (const std::exception &e) {
        if (self)
            emit notice(pasteFailureText(errorMessage(e)));
        co_return true;
    }
    // The tab may have closed meanwhile: its path is typed nowhere else.
    if (self && uploaded && tab && _tabs.contains(tab))
        tab->sendBytes(uploaded->toUtf8() + ' ');
    co_return true;
}
