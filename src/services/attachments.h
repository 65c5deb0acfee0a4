#pragma once
// Files copied into a project's Upload folder on this computer, for an agent in the tab to read.

#include "services/upload_progress.h"

#include <QString>
#include <qcoro/qcorotask.h>

namespace Attachments {

// The path of a copy relative to its project: "Upload/" and the name.
QString uploadedPath(const QString &fileName);

// Copies the source file into `projectPath`/Upload under `fileName`, making the folder and any
// missing parent, and gives uploadedPath(fileName). The copy is written under a temporary name
// beside the target and renamed once complete, so a full disk never leaves a truncated file under
// the final name and an existing file is replaced only by a whole one. The copying runs on a
// worker thread. Fails with a UserFacingError.
QCoro::Task<QString> copyIntoProject(QString fileName, QString projectPath, QString sourcePath,
                                     UploadProgress progress = {});

} // namespace Attachments
