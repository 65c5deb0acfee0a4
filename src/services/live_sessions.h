#pragma once
// Which of Kestrune's tmux sessions ("ot-" names) are alive on a host.

#include <QSet>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

class HostShell;

// The names of a `tmux list-sessions` listing ("name: 1 windows ...") that begin with "ot-".
QSet<QString> parseLiveSessions(const QString &listing);

// Lists them through the host's login shell; nothing when the listing failed (no tmux, no tmux
// server, a server that is not connected), so that the caller keeps what it knew.
QCoro::Task<std::optional<QSet<QString>>> listLiveSessions(HostShell shell);
