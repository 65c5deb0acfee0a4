/*
 * Lays the sidebar out from AppState in one pass. RowBuilder gives each connection view a section
 * of header, projects, expanded subprojects and hidden group, puts a divider between sections and
 * adds a margin at the end. add() stamps each row's height from its kind and its top from a
 * running total, so each top is the sum of the heights above it.
 */
#include "widgets/sidebar_rows.h"

#include "workspace/app_state.h"

namespace {

// Heights by kind. Project and subproject rows are taller when git info is present: a project is
// 40 with it and 28 without. EmptyLine, Loading and NoSubfolders fall to the default 24.
int heightOf(const SidebarRow &row)
{
    switch (row.kind) {
    case SidebarRowKind::Divider: return 1;
    case SidebarRowKind::SectionHeader: return 30;
    case SidebarRowKind::Project: return row.git ? 40 : 28;
    case SidebarRowKind::Subproject: return row.git ? 36 : 24;
    case SidebarRowKind::HiddenHeader: return 26;
    case SidebarRowKind::Margin: return 12;
    default: return 24;
    }
}

SidebarRow rowOf(SidebarRowKind kind, const ConnectionViewPtr &view = nullptr, const QString &text = {})
{
    SidebarRow row;
    row.kind = kind;
    row.view = view;
    row.text = text;
    return row;
}

class RowBuilder {
public:
    explicit RowBuilder(AppState &state) : _state(state) {}

    QList<SidebarRow> build()
    {
        bool first = true;
        for (const ConnectionViewPtr &view : _state.connections()) {
            // Dividers go only between sections, never before the first or after the last.
            if (!first)
                add(rowOf(SidebarRowKind::Divider));
            first = false;
            section(view);
        }
        add(rowOf(SidebarRowKind::Margin));
        // The rows are moved out, which leaves the builder spent; each buildSidebarRows call makes
        // a new one.
        return std::move(_rows);
    }

private:
    void add(SidebarRow row)
    {
        // Example: a section header followed by a project without git get tops 0 and 30, and _y
        // ends at 58.
        row.height = heightOf(row);
        row.top = _y;
        _y += row.height;
        _rows.append(std::move(row));
    }

    void section(const ConnectionViewPtr &view)
    {
        const QList<Project> visible = view->projects().visibleProjects();
        const QColor accent = _state.connectionColor(view->id());
        SidebarRow header = rowOf(SidebarRowKind::SectionHeader, view,
                                  view->profile() ? view->profile()->name : sidebar_text::localTitle);
        header.count = int(visible.size());
        header.expanded = view->sectionExpanded();
        header.accent = accent;
        // A link status shows only when serverLinkOf has a value. LoginNeeded reads loginNeeded;
        // any other value reads reconnecting.
        if (const std::optional<ServerLink> link = _state.serverLinkOf(view->id()))
            header.linkStatus = *link == ServerLink::LoginNeeded ? sidebar_text::loginNeeded : sidebar_text::reconnecting;
        add(header);
        // A collapsed section is its header alone, and the header's count still tells how many
        // projects are visible.
        if (!view->sectionExpanded())
            return;
        if (visible.isEmpty())
            add(rowOf(SidebarRowKind::EmptyLine, view,
                      view->isLocal() ? sidebar_text::localEmpty : sidebar_text::remoteEmpty));
        for (const Project &p : visible)
            project(view, p, accent, false);
        const QList<Project> hidden = view->projects().hiddenProjects();
        // With nothing hidden there is no hidden-group header at all.
        if (hidden.isEmpty())
            return;
        SidebarRow group = rowOf(SidebarRowKind::HiddenHeader, view, sidebar_text::hiddenGroup);
        group.count = int(hidden.size());
        group.expanded = view->showHidden();
        add(group);
        // The group header shows its count even when closed. Its projects follow, marked
        // inHiddenGroup, only when showHidden is on.
        if (view->showHidden())
            for (const Project &p : hidden)
                project(view, p, accent, true);
    }

    SidebarRow tile(SidebarRowKind kind, const ConnectionViewPtr &view, const Project &p, const QColor &accent)
    {
        SidebarRow row = rowOf(kind, view);
        row.project = p;
        row.isOpen = _state.isProjectOpen(view, p);
        row.isActive = _state.isProjectActive(view, p);
        row.needsAttention = _state.hasAttention(view, p);
        row.opening = _state.isListingSessions(view, p.path);
        row.git = _state.gitInfoFor(view, p);
        row.accent = accent;
        return row;
    }

    void project(const ConnectionViewPtr &view, const Project &p, const QColor &accent, bool inHiddenGroup)
    {
        SidebarRow row = tile(SidebarRowKind::Project, view, p, accent);
        // Favourites are matched by project name.
        row.isFavorite = view->projects().favorites().contains(p.name);
        row.expanded = _state.isExpanded(view, p);
        row.inHiddenGroup = inHiddenGroup;
        add(row);
        if (row.expanded)
            subprojects(view, p, accent);
    }

    void subprojects(const ConnectionViewPtr &view, const Project &p, const QColor &accent)
    {
        // Subprojects come as a flat list of tiles that cannot expand further. nullopt means not
        // read yet and gives a Loading row; an empty list gives a NoSubfolders row.
        const std::optional<QList<Project>> list = _state.subprojectsOf(view, p);
        if (!list) {
            add(rowOf(SidebarRowKind::Loading, view, sidebar_text::loading));
        } else if (list->isEmpty()) {
            add(rowOf(SidebarRowKind::NoSubfolders, view, sidebar_text::noSubfolders));
        } else {
            for (const Project &sub : *list)
                add(tile(SidebarRowKind::Subproject, view, sub, accent));
        }
    }

    AppState &_state;
    QList<SidebarRow> _rows;
    int _y = 0;
};

} // namespace

QList<SidebarRow> buildSidebarRows(AppState &state)
{
    return RowBuilder(state).build();
}
