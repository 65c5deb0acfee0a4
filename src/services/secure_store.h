#pragma once
// Everything about SSH servers that must survive a restart — the saved profiles, the profile last
// joined and the remembered passwords — kept in the system's secret store (the macOS Keychain, the
// Secret Service on Linux) through QtKeychain, never in the preferences or a plain file.

#include "models/ssh_profile.h"
#include "util/user_facing_error.h"

#include <QList>
#include <QString>
#include <chrono>
#include <optional>
#include <qcoro/qcorotask.h>

// A refusal of the secret store, a store that did not answer in time, or a damaged profile list.
class SecureStoreException : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

// Why the secret store could not serve, as far as the user can act on it.
enum class SecretStoreTrouble { NoAnswer, Locked, Missing, Refused, Unusable };
// What happened and what to do, in French; the store's own (English) words go to the log only.
QString secretStoreMessage(SecretStoreTrouble trouble);

class SecureStore {
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{30000};

    // The shared instance, filing its items under the service "Kestrune".
    static SecureStore &instance();
    // A store under another service name (tests keep away from the user's own items).
    explicit SecureStore(QString service, std::chrono::milliseconds timeout = kDefaultTimeout);

    QCoro::Task<QList<SshProfile>> loadProfiles();
    QCoro::Task<> upsertProfile(SshProfile profile);
    QCoro::Task<> deleteProfile(QString id);
    QCoro::Task<std::optional<QString>> loadPassword(QString id);
    QCoro::Task<> savePassword(QString id, QString password);
    QCoro::Task<> deletePassword(QString id);
    QCoro::Task<std::optional<QString>> loadActiveProfileId();
    QCoro::Task<> saveActiveProfileId(QString id);

    // The raw items under one key, as the store holds them (tests plant damaged values with them).
    QCoro::Task<std::optional<QString>> readKey(QString key);
    QCoro::Task<> writeKey(QString key, QString value);
    QCoro::Task<> deleteKey(QString key);

private:
    QCoro::Task<> _saveProfiles(QList<SshProfile> profiles);

    QString _service;
    std::chrono::milliseconds _timeout;
};
