#pragma once
// Which of Kestrune's tmux sessions ("ot-" names) are alive on a host, and which of them rang a
// bell that nobody has seen (tmux's alert flag, cleared when a client shows the window). One tmux
// command per host and listing. The listing runs every few seconds: the host's login shell (whose
// start files may take tens of milliseconds of CPU, or far more) is asked once where tmux is and
// which socket folder it gives it, and tmux then runs directly.

#include "util/ready_gate.h"

#include <QSet>
#include <QString>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class HostShell;
class RemoteShellChannel;

struct LiveSessions {
    QSet<QString> names;
    // Those with a bell flag on one of their windows.
    QSet<QString> ringing;

    friend bool operator==(const LiveSessions &, const LiveSessions &) = default;
};

// Where the login shell of a host finds tmux, and the socket folder it gives it (TMUX_TMPDIR).
struct TmuxLocation {
    QString program;
    std::optional<QString> socketFolder;

    friend bool operator==(const TmuxLocation &, const TmuxLocation &) = default;
};

// What the login shell runs to tell: a marker line, "command -v tmux", another marker line, then
// its environment. What the shell's start files print comes before the first marker.
QString tmuxLocationCommand();
// Nothing when the shell's answer is not the expected one; a location with no program when the
// shell finds no tmux.
std::optional<TmuxLocation> parseTmuxLocation(const QString &output);

// What is kept of a host between listings: where its tmux is (learnt again when that stops
// working), for a server the shell kept open there for the listings, and whether a listing of
// the host is under way (one at a time: on a link that stopped answering, they would pile up).
struct HostTmux {
    HostTmux();
    ~HostTmux();
    std::optional<TmuxLocation> location;
    std::unique_ptr<RemoteShellChannel> channel;
    // Closed while a listing of the host runs.
    ReadyGate idle;
};
using HostTmuxPtr = std::shared_ptr<HostTmux>;

// What the host's shell runs when tmux cannot be run directly: "tmux list-sessions" with one line per session, its name, ": " and
// its alerts ("0!,2#": window 0 rang, window 2 had activity).
QString liveSessionsCommand();

// The names of a listing's lines ("name: ...", the part before the first ":", trimmed) that begin
// with "ot-". Also reads tmux's default listing ("name: 1 windows (created ...)").
QSet<QString> parseLiveSessions(const QString &listing);
// Both the names and those whose alerts hold a bell ("!").
LiveSessions parseLiveListing(const QString &listing);

// Lists them: tmux run directly where the host's login shell said it is (asked first when not
// known), on a server through the shell kept open there; else through the login shell. No tmux server is no session (the last one ended and took the
// server with it). Nothing when the listing failed otherwise (no tmux, a failing shell, a server
// that is not connected), so that the caller keeps what it knew.
QCoro::Task<std::optional<LiveSessions>> listLiveSessions(HostShell shell, HostTmuxPtr host);
