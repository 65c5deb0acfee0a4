#include "util/log.h"

// Debug and info stay off unless the rules say otherwise; warnings and worse always show.
Q_LOGGING_CATEGORY(lcSsh, "kestrune.ssh", QtWarningMsg)
Q_LOGGING_CATEGORY(lcTmux, "kestrune.tmux", QtWarningMsg)
Q_LOGGING_CATEGORY(lcGit, "kestrune.git", QtWarningMsg)
Q_LOGGING_CATEGORY(lcUpload, "kestrune.upload", QtWarningMsg)
Q_LOGGING_CATEGORY(lcNotify, "kestrune.notify", QtWarningMsg)
Q_LOGGING_CATEGORY(lcTerminal, "kestrune.terminal", QtWarningMsg)
Q_LOGGING_CATEGORY(lcSettings, "kestrune.settings", QtWarningMsg)
