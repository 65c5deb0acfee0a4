#pragma once
// The Git state of many folders in one shell run: one script asks git about every folder and
// prints one record per folder inside a working tree.

#include "models/git_info.h"

#include <QHash>
#include <QString>
#include <QStringList>

// For each path, six lines: the path as one single-quoted word, then the branch query and, for a
// folder with a branch, the dirty test and the record "path|@|branch|@|1-or-nothing".
QString gitStatusScript(const QStringList &paths);

// The records of the script's output, by path; malformed lines are skipped, a later line for the
// same path wins.
QHash<QString, GitInfo> parseGitStatus(const QString &output);
