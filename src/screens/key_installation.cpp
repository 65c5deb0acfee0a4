/*
 * Turns the number of installed keys into a French sentence, or an error into a "Échec" message.
 * Once the awaited install finishes, it passes the result to the callback, but only if the widget
 * it was shown in still exists and is visible.
 */
#include "screens/key_installation.h"

#include "services/ssh_connection.h"
#include "util/user_facing_error.h"

#include <QWidget>

QString keysInstalledMessage(int count)
{
    // One suffix serves both "clé" and "installée": a count of 2 gives "clés … installées", while
    // 1 and 0 stay singular.
    const QString plural = count >= 2 ? QStringLiteral("s") : QString();
    return QString::number(count) + QStringLiteral(" clé") + plural + QStringLiteral(" SSH installée") + plural
        + QStringLiteral(" sur le serveur — connexions suivantes sans mot de passe.");
}

QCoro::Task<> installKeysAndReport(std::shared_ptr<SshConnection> connection, QPointer<QWidget> shownIn,
                                   KeyInstallReport report)
{
    if (!connection)
        co_return;
    QString message;
    bool failed = false;
    try {
        message = keysInstalledMessage(co_await connection->installPublicKeys());
    } catch (const std::exception &e) {
        message = QStringLiteral("Échec\u00A0: ") + errorMessage(e);
        failed = true;
    }
    if (shownIn && shownIn->isVisible() && report)
        report(message, failed);
}
