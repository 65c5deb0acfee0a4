#pragma once
// What the sidebar shows, as a flat list of rows read from AppState at each redraw. The rows are
// a picture of the model, never a second copy of it: every click acts on AppState, which notifies,
// and the list is read again.

#include "workspace/connection_view.h"
#include "models/git_info.h"
#include "models/project.h"

#include <QColor>
#include <QList>
#include <optional>

class AppState;

enum class SidebarRowKind {
    Divider,
    SectionHeader,
    EmptyLine,
    Project,
    Subproject,
    Loading,
    NoSubfolders,
    HiddenHeader,
    Margin,
};

struct SidebarRow {
    SidebarRowKind kind = SidebarRowKind::Margin;
    ConnectionViewPtr view;
    Project project;
    QString text;       // section title, or the dim line's text
    QString linkStatus; // section of a server whose connection was lost: where it is in coming back
    int count = 0;      // visible projects (section), hidden projects (hidden group)
    bool expanded = false; // section open, project expanded, hidden group open
    bool isOpen = false;
    bool isActive = false;
    bool isFavorite = false;
    bool needsAttention = false;
    bool opening = false; // its sessions are being listed: the click was taken
    bool inHiddenGroup = false;
    std::optional<GitInfo> git;
    QColor accent;
    int top = 0;
    int height = 0;
};

// Every row of the sidebar, top to bottom, with its place in the list.
QList<SidebarRow> buildSidebarRows(AppState &state);

namespace sidebar_text {
inline const QString localTitle = QStringLiteral("Cet ordinateur");
inline const QString localEmpty = QStringLiteral("Aucun projet — ajoutez un dossier avec ＋.");
inline const QString remoteEmpty = QStringLiteral("Aucun projet sur ce serveur.");
inline const QString hiddenGroup = QStringLiteral("Cachés");
inline const QString loading = QStringLiteral("Lecture…");
inline const QString noSubfolders = QStringLiteral("Aucun sous-dossier");
inline const QString reconnecting = QStringLiteral("reconnexion…");
inline const QString loginNeeded = QStringLiteral("connexion requise");
} // namespace sidebar_text
