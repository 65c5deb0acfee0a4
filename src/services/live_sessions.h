#pragma once
// Which of Kestrune's tmux sessions ("ot-" names) are alive on a host, and which of them rang a
// bell that nobody has seen (tmux's alert flag, cleared when a client shows the window). One tmux
// command per host and listing.

#include <QSet>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

class HostShell;

struct LiveSessions {
    QSet<QString> names;
    // Those with a bell flag on one of their windows.
    QSet<QString> ringing;

    friend bool operator==(const LiveSessions &, const LiveSessions &) = default;
};

// What the host's shell runs: "tmux list-sessions" with one line per session, its name, ": " and
// its alerts ("0!,2#": window 0 rang, window 2 had activity).
QString liveSessionsCommand();

// The names of a listing's lines ("name: ...", the part before the first ":", trimmed) that begin
// with "ot-". Also reads tmux's default listing ("name: 1 windows (created ...)").
QSet<QString> parseLiveSessions(const QString &listing);
// Both the names and those whose alerts hold a bell ("!").
LiveSessions parseLiveListing(const QString &listing);

// Lists them through the host's login shell. No tmux server is no session (the last one ended and
// took the server with it). Nothing when the listing failed otherwise (no tmux, a failing shell, a
// server that is not connected), so that the caller keeps what it knew.
QCoro::Task<std::optional<LiveSessions>> listLiveSessions(HostShell shell);
