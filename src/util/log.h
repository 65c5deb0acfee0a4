#pragma once
// Kestrune's logging categories, one per area. Only warnings show by default; `--verbose` or
// QT_LOGGING_RULES turn the rest on. Nothing secret is ever logged: no password, token or
// clipboard content goes into a message, only what failed and why.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcSsh)      // kestrune.ssh
Q_DECLARE_LOGGING_CATEGORY(lcTmux)     // kestrune.tmux
Q_DECLARE_LOGGING_CATEGORY(lcGit)      // kestrune.git
Q_DECLARE_LOGGING_CATEGORY(lcUpload)   // kestrune.upload
Q_DECLARE_LOGGING_CATEGORY(lcNotify)   // kestrune.notify
Q_DECLARE_LOGGING_CATEGORY(lcTerminal) // kestrune.terminal
Q_DECLARE_LOGGING_CATEGORY(lcSettings) // kestrune.settings
