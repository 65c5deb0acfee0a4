// Opening a server's master again after a lost connection, with no window: the same ssh as the
// login's, run in the background where nothing can prompt, riding on whatever authenticates
// without a person (a key, the agent, the stored password through the askpass helper).
#include "services/ssh_connection.h"

#include "platform/process_runner.h"
#include "services/askpass_broker.h"
#include "services/secure_store.h"

namespace {

// Past it an attempt counts as unreachable; ConnectTimeout covers the connection, this the rest.
constexpr std::chrono::seconds kAttemptLimit{40};

// ssh's words for a refusal that retrying will not mend: a person has to log in.
bool refusedLogin(const QByteArray &standardError)
{
    for (const char *refusal : {"Permission denied", "Host key verification failed",
                                "Too many authentication failures", "REMOTE HOST IDENTIFICATION HAS CHANGED"})
        if (standardError.contains(refusal))
            return true;
    return false;
}

QCoro::Task<std::optional<QString>> storedPassword(SecureStore *store, QString profileId)
{
    try {
        co_return co_await store->loadPassword(profileId);
    } catch (...) {
        co_return std::nullopt; // no secret store: the key alone may still do
    }
}

} // namespace

QCoro::Task<MasterReopen> SshConnection::reopenMaster(SecureStore *store)
{
    if (co_await isMasterAlive())
        co_return MasterReopen::Alive;
    QStringList arguments;
    try {
        _checkDestination();
        arguments = muxArgs() + QStringList{QStringLiteral("-p"), QString::number(_profile.port),
                                            QStringLiteral("-o"), QStringLiteral("StrictHostKeyChecking=accept-new"),
                                            QStringLiteral("-o"), QStringLiteral("ConnectTimeout=12")}
            + keepAliveArgs();
    } catch (const SshException &) {
        co_return MasterReopen::LoginNeeded;
    }

    SecureStore *passwords = store ? store : &SecureStore::instance();
    QString profileId = _profile.id;
    std::optional<QString> password = co_await storedPassword(passwords, std::move(profileId));
    std::unique_ptr<AskpassGrant> grant;
    if (password && !password->isEmpty())
        grant = AskpassBroker::instance().grant(*password);
    if (password)
        password->fill(QChar(0));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (grant) {
        // One try with the stored password; a second prompt finds no terminal and gives up.
        arguments << QStringLiteral("-o") << QStringLiteral("NumberOfPasswordPrompts=1");
        grant->addTo(environment);
    } else {
        arguments << QStringLiteral("-o") << QStringLiteral("BatchMode=yes");
    }
    // The master forks into the background once logged in; this ssh ends after running `true`.
    arguments << target() << QStringLiteral("true");

    ProcessRequest request{QStringLiteral("ssh"), arguments, {}, environment, {}, kAttemptLimit, true};
    const ProcessResult result = co_await _runner->run(std::move(request));
    if (result.ok())
        co_return MasterReopen::Opened;
    if (result.started && !result.timedOut && refusedLogin(result.standardError))
        co_return MasterReopen::LoginNeeded;
    co_return MasterReopen::Unreachable;
}
