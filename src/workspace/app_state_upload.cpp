// Dropped, picked and pasted files copied into the active project's Upload folder, on this
// computer or on the tab's server.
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

QCoro::Task<std::optional<QString>> AppState::uploadToActiveProject(QString fileName, QString sourcePath,
                                                                    UploadProgress progress)
{
    TmuxSession *active = activeSession();
    if (!active)
        co_return std::nullopt;
    // The path is typed into a shell: a line feed in it would run what follows as a command.
    if (containsControlCharacter(fileName))
        throw UserFacingError(QStringLiteral("Nom de fichier refusé (caractère de contrôle)\u00A0: «\u00A0%1\u00A0»")
                                  .arg(visibleLabel(fileName)));
    const QString projectPath = active->project().path;
    const std::shared_ptr<SshConnection> connection = active->connection();
    if (!connection) {
        QString uploaded = co_await Attachments::copyIntoProject(fileName, projectPath, sourcePath, std::move(progress));
        co_return uploaded;
    }
    if (!connection->connected())
        co_return std::nullopt;
    QString uploaded = co_await connection->uploadFile(sourcePath, fileName, projectPath, std::move(progress));
    co_return uploaded;
}

QString AppState::pastedImageName(qint64 msecsSinceEpoch)
{
    return QStringLiteral("image-%1.png").arg(msecsSinceEpoch);
}

QCoro::Task<bool> AppState::tryPasteImage()
{
    QPointer<TmuxSession> target = activeSession();
    if (!target || !_integration)
        co_return false;
    const std::optional<QByteArray> image = _integration->clipboardImage();
    if (!image)
        co_return false;
    // A folder of our own, readable by us alone and under a name nobody can guess: in the shared
    // temporary folder another user could otherwise place a link under the image's name first.
    // Removed with everything in it whichever way this ends.
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/kestrune-paste-XXXXXX"));
    if (!folder.isValid())
        co_return false;
    const QString name = pastedImageName(QDateTime::currentMSecsSinceEpoch());
    const QString path = folder.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(*image) != image->size() || !file.flush())
        co_return false;
    file.close();
    std::optional<QString> uploaded;
    try {
        uploaded = co_await uploadToActiveProject(name, path);
    } catch (...) {
        co_return false;
    }
    if (!uploaded)
        co_return false;
    if (target)
        target->sendBytes(uploaded->toUtf8() + ' ');
    co_return true;
}
