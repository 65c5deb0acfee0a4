/*
 * Copies a local file into a project's Upload folder on a thread-pool worker and awaits it from a
 * coroutine. copyIntoProject() shares a QPromise with the worker, forwards its 0–100 progress
 * through a QFutureWatcher, and turns a non-empty error in the CopyOutcome into a UserFacingError.
 */
#include "services/attachments.h"

#include "util/user_facing_error.h"

#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QPromise>
#include <QSaveFile>
#include <QThreadPool>
#include <qcoro/qcorofuture.h>

#include <memory>

namespace {

// 1 MiB per read bounds memory and sets how often progress moves.
constexpr qint64 kChunk = 1 << 20;

// What the worker thread found; an empty error is a success. Exceptions do not cross threads.
struct CopyOutcome {
    QString error;
};

QString quoted(const QString &text)
{
    return QStringLiteral("«\u00A0%1\u00A0»").arg(text);
}

CopyOutcome copyInWorker(QPromise<CopyOutcome> &promise, const QString &source, const QString &folder,
                         const QString &name)
{
    if (!QDir().mkpath(folder))
        return {QStringLiteral("Impossible de créer le dossier %1.").arg(quoted(folder))};
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return {QStringLiteral("Impossible de lire %1\u00A0: %2").arg(quoted(name), in.errorString())};
    // Written beside the target under a temporary name, renamed over it by commit().
    QSaveFile out(folder + u'/' + name);
    if (!out.open(QIODevice::WriteOnly))
        return {QStringLiteral("Impossible d'écrire %1\u00A0: %2").arg(quoted(name), out.errorString())};
    const qint64 total = in.size();
    qint64 copied = 0;
    QByteArray chunk;
    while (!in.atEnd()) {
        chunk = in.read(kChunk);
        // An empty read with an error is a failure; an empty read without one ends the loop.
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
            return {QStringLiteral("Impossible de lire %1\u00A0: %2").arg(quoted(name), in.errorString())};
        if (chunk.isEmpty())
            break;
        if (out.write(chunk) != chunk.size())
            return {QStringLiteral("Impossible d'écrire %1\u00A0: %2").arg(quoted(name), out.errorString())};
        copied += chunk.size();
        // Example: a 3 MiB file after its first chunk reports 1048576·100/3145728 = 33. A zero
        // size skips progress rather than divide by zero.
        if (total > 0)
            promise.setProgressValue(int(std::min<qint64>(100, copied * 100 / total)));
    }
    // On any earlier return the uncommitted QSaveFile is discarded and the target left untouched.
    if (!out.commit())
        return {QStringLiteral("Impossible d'écrire %1\u00A0: %2").arg(quoted(name), out.errorString())};
    return {};
}

} // namespace

QString Attachments::uploadedPath(const QString &fileName)
{
    return QStringLiteral("Upload/") + fileName;
}

QCoro::Task<QString> Attachments::copyIntoProject(QString fileName, QString projectPath, QString sourcePath,
                                                  UploadProgress progress)
{
    const QString folder = projectPath + QStringLiteral("/Upload");
    // Held by both the worker lambda and this frame, so it outlives whichever finishes first.
    auto promise = std::make_shared<QPromise<CopyOutcome>>();
    promise->setProgressRange(0, 100);
    QFuture<CopyOutcome> future = promise->future();
    QFutureWatcher<CopyOutcome> watcher;
    if (progress)
        QObject::connect(&watcher, &QFutureWatcherBase::progressValueChanged, &watcher, progress);
    watcher.setFuture(future);
    // Started before the worker runs so the future is running when the watcher first sees it.
    promise->start();
    QThreadPool::globalInstance()->start([promise, sourcePath, folder, fileName] {
        promise->addResult(copyInWorker(*promise, sourcePath, folder, fileName));
        promise->finish();
    });
    // Resumes once the worker has added its single result and finished.
    const CopyOutcome outcome = co_await future;
    if (!outcome.error.isEmpty())
        throw UserFacingError(outcome.error);
    co_return uploadedPath(fileName);
}
