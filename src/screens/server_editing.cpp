#include "screens/server_editing.h"

#include "screens/connections_dialog.h"
#include "screens/key_installation.h"
#include "screens/profile_edit_dialog.h"
#include "services/ssh_connection.h"
#include "widgets/toast.h"
#include "workspace/app_state.h"

#include <QPointer>

namespace {

// True once saved; "Annuler" and any other way out leave the list as it was.
QCoro::Task<bool> editServer(QWidget *parent, std::optional<SshProfile> profile, SecureStore *store,
                             QPointer<AppState> workspace)
{
    const std::optional<bool> saved = co_await showProfileEditDialog(parent, std::move(profile), store, workspace);
    co_return saved.value_or(false);
}

// A server no longer live by the time the entry is chosen gets nothing done.
QCoro::Task<> installKey(QPointer<ConnectionsDialog> dialog, std::shared_ptr<SshConnection> connection)
{
    // Named first: g++ 12 destroys some temporaries of a co_await expression twice. A closure
    // passed as a temporary here lost its QPointer twice, freeing the guard others still held.
    KeyInstallReport report = [dialog](const QString &message, bool failure) {
        if (!dialog)
            return;
        Toast *toast = Toast::ofWindow(dialog);
        if (failure)
            toast->showFailure(message);
        else
            toast->showMessage(message);
    };
    co_await installKeysAndReport(std::move(connection), dialog.data(), std::move(report));
}

} // namespace

void offerServerEditing(ConnectionsDialog &dialog, AppState &state)
{
    SecureStore *store = &state.secureStore();
    // The hooks only start free coroutines that take what they need by value: a hook may be gone,
    // with its dialog, before the coroutine it started ends.
    QPointer<AppState> workspace(&state);
    dialog.editProfile = [store, workspace](QWidget *parent, std::optional<SshProfile> profile) {
        return editServer(parent, std::move(profile), store, workspace);
    };
    QPointer<ConnectionsDialog> shown(&dialog);
    dialog.installKey = [shown, &state](SshProfile profile) { return installKey(shown, state.liveConnection(profile.id)); };
}
