/*
 * Keeps SSH profiles, remembered passwords and the active profile id as text items in the system
 * secret store, all filed under the store's service name. Each read, write or delete builds one
 * QtKeychain job and waits on it through runJob, which bounds the wait and throws
 * SecureStoreException on timeout; a job that finishes with an error goes through keychainFailed,
 * which turns the store's own error text into a French message for the user. Profiles live
 * together as one JSON array under a single key, so upsertProfile and deleteProfile load the whole
 * list, change it and write all of it back, while each password has its own key.
 */
#include "services/secure_store.h"

#include "util/log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

// The Unusable case, and any value not named in the switch, falls through to the general message
// after it.
QString secretStoreMessage(SecretStoreTrouble trouble)
{
    switch (trouble) {
    case SecretStoreTrouble::NoAnswer:
        return QStringLiteral("Le trousseau du système ne répond pas\u00A0: il attend sans doute d'être déverrouillé. "
                              "Déverrouillez-le, puis réessayez.");
    case SecretStoreTrouble::Locked:
        return QStringLiteral("Le trousseau du système est verrouillé. Déverrouillez-le, puis réessayez.");
    case SecretStoreTrouble::Missing:
        return QStringLiteral("Le trousseau du système est introuvable\u00A0: aucun service de mots de passe ne répond, "
                              "ou aucun trousseau n'a encore été créé. Ouvrez le gestionnaire de mots de passe du "
                              "système pour en créer un, puis réessayez.");
    case SecretStoreTrouble::Refused:
        return QStringLiteral("Le trousseau du système a refusé l'accès à Kestrune. Acceptez sa demande d'accès, puis "
                              "réessayez.");
    case SecretStoreTrouble::Unusable:
        break;
    }
    return QStringLiteral("Le trousseau du système n'a pas pu servir (verrouillé, absent ou indisponible). Vérifiez "
                          "qu'il est ouvert, puis réessayez.");
}

namespace {

// The whole profile list is one item under this key; the other key holds only the id of the
// profile joined last.
const QString kProfilesKey = QStringLiteral("profiles_v2");
const QString kActiveProfileKey = QStringLiteral("active_profile");

// For example, id "a1" gives "pwd_a1". No key built here can equal the two fixed keys above, since
// neither begins with "pwd_".
QString passwordKey(const QString &id)
{
    return QStringLiteral("pwd_") + id;
}

// QtKeychain queues its jobs and never gives up on one: a locked keyring whose unlock prompt
// nobody answers keeps a job (and every later one) waiting forever. Each wait here is bounded and
// turns into an error the caller can show.
// The job is not deleted by itself: the wait resumes through a queued call to the job, which a
// deletion processed first (as QTest's waits do) would drop, leaving the wait hung. The caller
// reads the finished job before the event loop runs again, so it goes with deleteLater.
QCoro::Task<QKeychain::Job *> runJob(QKeychain::Job *job, std::chrono::milliseconds timeout)
{
    job->setAutoDelete(false);
    // With the insecure fallback off, a missing secure backend comes back as a job error (mapped
    // to Missing) instead of the secret landing outside the secret store.
    job->setInsecureFallback(false);
    // The wait on `finished` is set up before the job starts, so a job that finishes at once is
    // still caught; the result is empty when the timeout passes first.
    auto finished = qCoro(job, &QKeychain::Job::finished, timeout);
    job->start();
    const auto result = co_await std::move(finished);
    if (!result) {
        // A job that times out still cleans up if it ever finishes.
        QObject::connect(job, &QKeychain::Job::finished, job, &QObject::deleteLater);
        qCWarning(lcSettings) << "secret store: no answer within" << timeout.count() << "ms";
        throw SecureStoreException(secretStoreMessage(SecretStoreTrouble::NoAnswer));
    }
    job->deleteLater();
    co_return job;
}

// What the user can do something about; the store's own words go to the log only.
SecretStoreTrouble troubleOf(QKeychain::Error code, const QString &technical)
{
    // The checks run in this order on purpose, so text matching two signs gets the earlier one:
    // "Collection is locked, access denied" counts as Locked, not Refused.
    if (code == QKeychain::NoBackendAvailable)
        return SecretStoreTrouble::Missing;
    // The Secret Service answers in D-Bus errors: a collection that was never made, or no service.
    static const QStringList missing{QStringLiteral("does not exist"), QStringLiteral("No such"),
                                     QStringLiteral("not provided by any"), QStringLiteral("ServiceUnknown")};
    for (const QString &sign : missing)
        if (technical.contains(sign, Qt::CaseInsensitive))
            return SecretStoreTrouble::Missing;
    // A locked collection comes as a refusal too.
    if (technical.contains(QStringLiteral("locked"), Qt::CaseInsensitive))
        return SecretStoreTrouble::Locked;
    // Either a refusal code or the word "denied" counts; text matching none of the signs counts as
    // Unusable and gets the general message.
    if (code == QKeychain::AccessDenied || code == QKeychain::AccessDeniedByUser
        || technical.contains(QStringLiteral("denied"), Qt::CaseInsensitive))
        return SecretStoreTrouble::Refused;
    return SecretStoreTrouble::Unusable;
}

[[noreturn]] void keychainFailed(const QKeychain::Job *job)
{
    // The key, QtKeychain's numeric error and its English text go to the log; the exception
    // carries only the French message.
    qCWarning(lcSettings).nospace().noquote() << "secret store: " << job->key() << " failed (QtKeychain error " << int(job->error())
                                    << "): " << job->errorString();
    throw SecureStoreException(secretStoreMessage(troubleOf(job->error(), job->errorString())));
}

QList<SshProfile> decodeProfiles(const QString &text)
{
    // Any damage (bad JSON, a value that is not an array, an element that is not an object, or
    // fromJson throwing invalid_argument) throws the same message, so one bad entry fails the
    // whole list rather than being skipped.
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isArray())
        throw SecureStoreException(QStringLiteral("La liste des serveurs enregistrés est illisible."));
    QList<SshProfile> profiles;
    for (const QJsonValue &value : doc.array()) {
        if (!value.isObject())
            throw SecureStoreException(QStringLiteral("La liste des serveurs enregistrés est illisible."));
        try {
            profiles << SshProfile::fromJson(value.toObject());
        } catch (const std::invalid_argument &) {
            throw SecureStoreException(QStringLiteral("La liste des serveurs enregistrés est illisible."));
        }
    }
    return profiles;
}

// Each profile's own JSON text is joined inside brackets; an empty list gives "[]", which
// decodeProfiles reads back as no profiles.
QString encodeProfiles(const QList<SshProfile> &profiles)
{
    QStringList objects;
    for (const SshProfile &p : profiles)
        objects << p.toJsonText();
    return u'[' + objects.join(u',') + u']';
}

} // namespace

SecureStore &SecureStore::instance()
{
    // Built on the first call with the default 30000 ms timeout, and shared for the rest of the
    // run.
    static SecureStore store(QStringLiteral("Kestrune"));
    return store;
}

SecureStore::SecureStore(QString service, std::chrono::milliseconds timeout)
    : _service(std::move(service)), _timeout(timeout)
{
}

QCoro::Task<std::optional<QString>> SecureStore::readKey(QString key)
{
    // A timeout throws from runJob before any check here; a missing entry gives nothing rather
    // than an error, and any other error throws.
    auto *job = new QKeychain::ReadPasswordJob(_service);
    job->setKey(key);
    co_await runJob(job, _timeout);
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        keychainFailed(job);
    co_return job->textData();
}

QCoro::Task<> SecureStore::writeKey(QString key, QString value)
{
    // Replaces whatever the key held before.
    auto *job = new QKeychain::WritePasswordJob(_service);
    job->setKey(key);
    job->setTextData(value);
    co_await runJob(job, _timeout);
    if (job->error() != QKeychain::NoError)
        keychainFailed(job);
}

QCoro::Task<> SecureStore::deleteKey(QString key)
{
    auto *job = new QKeychain::DeletePasswordJob(_service);
    job->setKey(key);
    co_await runJob(job, _timeout);
    // Deleting a key that is not there counts as success, so deleting twice, or deleting a profile
    // that never had a password, does not throw.
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        keychainFailed(job);
}

QCoro::Task<QList<SshProfile>> SecureStore::loadProfiles()
{
    const std::optional<QString> text = co_await readKey(kProfilesKey);
    // An absent or empty item is an empty list; any other text must parse, so a damaged list
    // throws instead of reading as empty.
    if (!text || text->isEmpty())
        co_return QList<SshProfile>();
    co_return decodeProfiles(*text);
}

QCoro::Task<> SecureStore::_saveProfiles(QList<SshProfile> profiles)
{
    co_await writeKey(kProfilesKey, encodeProfiles(profiles));
}

QCoro::Task<> SecureStore::upsertProfile(SshProfile profile)
{
    // A profile with the same id is replaced where it stands, keeping its place; otherwise it goes
    // to the end. If the stored list is damaged, loadProfiles throws and nothing is written.
    QList<SshProfile> profiles = co_await loadProfiles();
    const auto same = std::find_if(profiles.begin(), profiles.end(),
                                   [&](const SshProfile &p) { return p.id == profile.id; });
    if (same != profiles.end())
        *same = profile;
    else
        profiles << profile;
    co_await _saveProfiles(profiles);
}

QCoro::Task<> SecureStore::deleteProfile(QString id)
{
    // The steps run in order (list saved, password deleted, active id cleared only when it names
    // this profile), so an exception partway leaves the earlier steps done.
    QList<SshProfile> profiles = co_await loadProfiles();
    profiles.removeIf([&](const SshProfile &p) { return p.id == id; });
    co_await _saveProfiles(profiles);
    co_await deletePassword(id);
    if (co_await loadActiveProfileId() == id)
        co_await deleteKey(kActiveProfileKey);
}

QCoro::Task<std::optional<QString>> SecureStore::loadPassword(QString id)
{
    co_return co_await readKey(passwordKey(id));
}

QCoro::Task<> SecureStore::savePassword(QString id, QString password)
{
    co_await writeKey(passwordKey(id), password);
}

QCoro::Task<> SecureStore::deletePassword(QString id)
{
    co_await deleteKey(passwordKey(id));
}

QCoro::Task<std::optional<QString>> SecureStore::loadActiveProfileId()
{
    // Nothing when no active profile has been saved.
    co_return co_await readKey(kActiveProfileKey);
}

QCoro::Task<> SecureStore::saveActiveProfileId(QString id)
{
    co_await writeKey(kActiveProfileKey, id);
}
