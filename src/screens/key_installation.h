#pragma once
// "Installer ma clé SSH ici": this computer's public keys appended to a live server's authorized
// keys over its master, and the outcome told in one short message.

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

class QWidget;
class SshConnection;

// "2 clés SSH installées sur le serveur — connexions suivantes sans mot de passe." (singular for 1)
QString keysInstalledMessage(int count);

// Tells the outcome: the message, and whether it is a failure (shown on dark red).
using KeyInstallReport = std::function<void(const QString &message, bool failure)>;

// Installs the keys on `connection` (nothing happens without one) and reports the outcome, unless
// `shownIn` has closed meanwhile. A failure reads "Échec : " and its message.
QCoro::Task<> installKeysAndReport(std::shared_ptr<SshConnection> connection, QPointer<QWidget> shownIn,
                                   KeyInstallReport report);
