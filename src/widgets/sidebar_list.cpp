/*
 * Paints every sidebar row in one widget from the rows buildSidebarRows returns, and maps mouse
 * positions back to row indexes. rebuild replaces the rows, fixes the height to the last row's
 * bottom and starts or stops two looping animations whose ticks repaint only the rows that use
 * them. The hit rectangles Sidebar tests repeat the painting geometry. Rows must be sorted by top
 * without overlap, since rowAt searches them by bisection.
 */
#include "widgets/sidebar_list.h"

#include "widgets/sidebar_icons.h"
#include "widgets/sidebar_palette.h"
#include "util/visible_label.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

using namespace sidebar_palette;

namespace {
constexpr int kWidth = 235;
constexpr int kIcon = 14;

void dot(QPainter &p, QPointF center, qreal diameter, QColor color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(center, diameter / 2, diameter / 2);
    p.restore();
}

QFont smallFont(const QFont &base)
{
    QFont f = base;
    f.setPointSizeF(base.pointSizeF() * 0.85);
    return f;
}
} // namespace

// Neither animation starts here; _updateAnimations runs them. Blink goes 1.0 to 0.2 and back in
// 1.4 s, spin 0 to 360 degrees in 0.9 s, and loop count -1 repeats both forever.
SidebarList::SidebarList(AppState &state, QWidget *parent) : QWidget(parent), _state(state)
{
    setMouseTracking(false);
    _blink.setDuration(1400);
    _blink.setStartValue(1.0);
    _blink.setKeyValueAt(0.5, 0.2);
    _blink.setEndValue(1.0);
    _blink.setLoopCount(-1);
    connect(&_blink, &QVariantAnimation::valueChanged, this,
            [this] {
                _repaintKind(SidebarRowKind::Project);
                _repaintKind(SidebarRowKind::Subproject);
            });
    _spin.setDuration(900);
    _spin.setStartValue(0.0);
    _spin.setEndValue(360.0);
    _spin.setLoopCount(-1);
    connect(&_spin, &QVariantAnimation::valueChanged, this, [this] { _repaintKind(SidebarRowKind::Loading); });
}

// Height is the bottom of the last row, 0 with no rows; a last row at 400 with height 30 gives
// 430.
QSize SidebarList::sizeHint() const
{
    return {kWidth, _rows.isEmpty() ? 0 : _rows.last().top + _rows.last().height};
}

// The scroll area does not resize its widget, so this fixed height is what gives it its scroll
// range.
void SidebarList::rebuild()
{
    _rows = buildSidebarRows(_state);
    setFixedHeight(sizeHint().height());
    _updateAnimations();
    update();
}

// upper_bound finds the first row starting below y; the one before it counts only if y falls
// within its height. With rows at 0 (height 30) and 30 (height 24), y 40 gives 1, while y 60 and y
// -5 give -1.
int SidebarList::rowAt(int y) const
{
    const auto it = std::upper_bound(_rows.begin(), _rows.end(), y,
                                     [](int v, const SidebarRow &row) { return v < row.top; });
    if (it == _rows.begin())
        return -1;
    const int index = int(std::prev(it) - _rows.begin());
    const SidebarRow &row = _rows[index];
    return y < row.top + row.height ? index : -1;
}

QRect SidebarList::rowRect(int index) const
{
    const SidebarRow &row = _rows.at(index);
    return {0, row.top, width(), row.height};
}

// Same formula as the refresh icon in _paintHeader, so both must change together; width 235, row
// top 100, height 30 gives x 208, y 105.
QRect SidebarList::refreshButtonRect(int index) const
{
    const QRect r = rowRect(index);
    return {r.right() - 26, r.top() + (r.height() - 20) / 2, 20, 20};
}

QRect SidebarList::expandArrowRect(int index) const
{
    const QRect r = rowRect(index);
    return {r.left() + 2, r.top(), 20, r.height()};
}

// drive only starts a stopped animation, so a rebuild does not reset a running cycle. Opening rows
// count as loading because they draw the spinner, and nothing runs while hidden.
void SidebarList::_updateAnimations()
{
    const bool attention = std::any_of(_rows.begin(), _rows.end(),
                                       [](const SidebarRow &r) { return r.needsAttention; });
    const bool loading = std::any_of(_rows.begin(), _rows.end(), [](const SidebarRow &r) {
        return r.kind == SidebarRowKind::Loading || r.opening;
    });
    const bool shown = isVisible();
    auto drive = [](QVariantAnimation &a, bool run) {
        if (run && a.state() != QAbstractAnimation::Running)
            a.start();
        else if (!run && a.state() == QAbstractAnimation::Running)
            a.stop();
    };
    drive(_blink, attention && shown);
    drive(_spin, loading && shown);
}

// Loading rows repaint for the spin, attention rows of the given kind for the blink; opening rows
// repaint on every tick of either animation.
void SidebarList::_repaintKind(SidebarRowKind kind)
{
    for (int i = 0; i < _rows.size(); ++i) {
        const SidebarRow &row = _rows[i];
        if (row.opening || (row.kind == kind && (kind == SidebarRowKind::Loading || row.needsAttention)))
            update(rowRect(i));
    }
}

void SidebarList::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    _updateAnimations();
}

void SidebarList::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    _blink.stop();
    _spin.stop();
}

// The first row painted is the one at the dirty top, or index 0 when that top is in a gap; the
// loop stops at the first row starting below the dirty bottom.
void SidebarList::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.fillRect(event->rect(), background);
    const int first = std::max(0, rowAt(event->rect().top()));
    for (int i = first; i < _rows.size() && _rows[i].top <= event->rect().bottom(); ++i)
        _paintRow(p, _rows[i]);
}

void SidebarList::_paintRow(QPainter &p, const SidebarRow &row)
{
    const QRect r(0, row.top, width(), row.height);
    switch (row.kind) {
    case SidebarRowKind::Divider:
        p.fillRect(r, divider);
        break;
    case SidebarRowKind::SectionHeader:
        _paintHeader(p, row, r);
        break;
    case SidebarRowKind::Project:
        _paintTile(p, row, r, 0);
        break;
    case SidebarRowKind::Subproject:
        // The 18-px indent puts the sub-arrow where a project row draws its folder.
        _paintTile(p, row, r, 18);
        break;
    case SidebarRowKind::HiddenHeader:
        _paintHiddenHeader(p, row, r);
        break;
    case SidebarRowKind::EmptyLine:
    case SidebarRowKind::Loading:
    case SidebarRowKind::NoSubfolders:
        _paintDim(p, row, r);
        break;
    case SidebarRowKind::Margin:
        break;
    }
}

// Laid out from the right edge inwards: refresh, count, optional amber status, then the elided
// title from x 34. At width 235 the refresh starts at 208 and a 14-px count at 188, so the title
// ends at 182, or at 126 with a 50-px status drawn from 132.
void SidebarList::_paintHeader(QPainter &p, const SidebarRow &row, const QRect &r)
{
    const int cy = r.center().y();
    paintSidebarIcon(p, row.expanded ? SidebarIcon::ArrowDown : SidebarIcon::ArrowRight,
                     QRectF(4, cy - 6, 12, 12), dimText);
    dot(p, QPointF(24, cy + 0.5), 8, row.accent);

    const QRect refresh = QRect(r.right() - 26, r.top() + (r.height() - 20) / 2, 20, 20);
    paintSidebarIcon(p, SidebarIcon::Refresh, QRectF(refresh).adjusted(3, 3, -3, -3), dimText);

    QFont small = smallFont(font());
    const QString count = QString::number(row.count);
    const int countW = QFontMetrics(small).horizontalAdvance(count);
    const int countX = refresh.left() - 6 - countW;

    int titleEnd = countX - 6;
    if (!row.linkStatus.isEmpty()) {
        const int statusW = QFontMetrics(small).horizontalAdvance(row.linkStatus);
        titleEnd -= statusW + 6;
        p.setFont(small);
        p.setPen(dirtyAmber);
        p.drawText(QRect(titleEnd + 6, r.top(), statusW, r.height()), Qt::AlignVCenter, row.linkStatus);
    }

    QFont bold = font();
    bold.setBold(true);
    p.setFont(bold);
    p.setPen(text);
    const QRect title(34, r.top(), titleEnd - 34, r.height());
    p.drawText(title, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(bold).elidedText(visibleLabel(row.text), Qt::ElideRight, title.width()));
    p.setFont(small);
    p.setPen(dimText);
    p.drawText(QRect(countX, r.top(), countW, r.height()), Qt::AlignVCenter, count);
    p.setFont(font());
}

// With git info the name takes a 22-px line centred 14 px below the row top, with the branch under
// it. Marks shrink the name from the right: star 18 px, attention dot 12, spinner 15, open dot 11.
void SidebarList::_paintTile(QPainter &p, const SidebarRow &row, const QRect &r, int indent)
{
    const bool isProject = row.kind == SidebarRowKind::Project;
    if (row.isActive)
        p.fillRect(r, activeRow);
    const int nameLineH = 22;
    const int cy = r.top() + (row.git ? nameLineH / 2 + 3 : r.height() / 2);
    int x = 4 + indent;
    if (isProject) {
        paintSidebarIcon(p, row.expanded ? SidebarIcon::ArrowDown : SidebarIcon::ArrowRight,
                         QRectF(x, cy - 6, 12, 12), dimText);
    } else {
        paintSidebarIcon(p, SidebarIcon::SubArrow, QRectF(x, cy - 6, 12, 12), faintText);
    }
    x += 18;
    const QColor folderColor = row.isActive ? row.accent : (isProject ? folderGrey : faintText);
    paintSidebarIcon(p, row.isOpen ? SidebarIcon::FolderFilled : SidebarIcon::FolderOutline,
                     QRectF(x, cy - kIcon / 2, kIcon + 2, kIcon), folderColor);
    x += kIcon + 8;

    // Marks on the right, from the edge inwards.
    int right = r.right() - 8;
    if (row.isFavorite) {
        paintSidebarIcon(p, SidebarIcon::Star, QRectF(right - 13, cy - 7, 14, 14), gold);
        right -= 18;
    }
    if (row.needsAttention) {
        QColor c = attentionOrange;
        // The dot follows the blink only while it runs; otherwise it is opaque.
        c.setAlphaF(_blink.state() == QAbstractAnimation::Running ? _blink.currentValue().toDouble() : 1.0);
        dot(p, QPointF(right - 3.5, cy + 0.5), 7, c);
        right -= 12;
    }
    if (row.opening) {
        // The same turning arc as "Lecture…": the folder is being opened.
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(dimText, 1.6, Qt::SolidLine, Qt::RoundCap));
        // Qt counts sixteenths of a degree, and a negative start turns the 270-degree arc
        // clockwise as the spin value grows.
        p.drawArc(QRectF(right - 10, cy - 5, 10, 10), -int(_spin.currentValue().toDouble() * 16), 270 * 16);
        p.restore();
        right -= 15;
    }
    if (row.isOpen && !row.isActive) {
        QColor c = row.accent;
        c.setAlphaF(0.7);
        dot(p, QPointF(right - 3, cy + 0.5), 6, c);
        right -= 11;
    }

    QFont nameFont = font();
    if (row.isActive)
        nameFont.setWeight(QFont::DemiBold);
    p.setFont(nameFont);
    p.setPen(row.isActive ? activeText : (isProject ? text : subText));
    const QRect nameRect(x, cy - nameLineH / 2, right - x - 4, nameLineH);
    p.drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(nameFont).elidedText(visibleLabel(row.project.name), Qt::ElideRight, nameRect.width()));
    p.setFont(font());
    // The branch line may run to the right margin because the marks sit on the name line only.
    if (row.git)
        _paintGit(p, *row.git, x, cy + nameLineH / 2, r.right() - 8);
}

void SidebarList::_paintGit(QPainter &p, const GitInfo &git, int x, int y, int right)
{
    const QFont small = smallFont(font());
    const QFontMetrics fm(small);
    const int h = fm.height();
    paintSidebarIcon(p, SidebarIcon::Branch, QRectF(x, y + (h - 10) / 2.0, 10, 10), dimText);
    x += 14;
    // When dirty, 10 px are kept for the amber dot, drawn 6 px after the elided branch text.
    const int room = right - x - (git.dirty ? 10 : 0);
    const QString branch = fm.elidedText(visibleLabel(git.branch), Qt::ElideRight, room);
    p.setFont(small);
    p.setPen(dimText);
    p.drawText(QRect(x, y, room, h), Qt::AlignVCenter | Qt::AlignLeft, branch);
    p.setFont(font());
    if (git.dirty)
        dot(p, QPointF(x + fm.horizontalAdvance(branch) + 6, y + h / 2.0 + 0.5), 5, dirtyAmber);
}

void SidebarList::_paintDim(QPainter &p, const SidebarRow &row, const QRect &r)
{
    // Empty lines start at x 14, loading and no-subfolder rows at 44; loading rows draw the
    // spinner there and move their text 16 px right.
    int x = row.kind == SidebarRowKind::EmptyLine ? 14 : 44;
    if (row.kind == SidebarRowKind::Loading) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(dimText, 1.6, Qt::SolidLine, Qt::RoundCap));
        const int start = -int(_spin.currentValue().toDouble() * 16);
        p.drawArc(QRectF(x, r.center().y() - 5, 10, 10), start, 270 * 16);
        p.restore();
        x += 16;
    }
    QFont small = smallFont(font());
    p.setFont(small);
    p.setPen(dimText);
    const QRect textRect(x, r.top(), r.width() - x - 8, r.height());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(small).elidedText(visibleLabel(row.text), Qt::ElideRight, textRect.width()));
    p.setFont(font());
}

void SidebarList::_paintHiddenHeader(QPainter &p, const SidebarRow &row, const QRect &r)
{
    const int cy = r.center().y();
    paintSidebarIcon(p, row.expanded ? SidebarIcon::ArrowDown : SidebarIcon::ArrowRight,
                     QRectF(4, cy - 6, 12, 12), dimText);
    paintSidebarIcon(p, SidebarIcon::EyeCrossed, QRectF(22, cy - 7, 14, 14), dimText);
    QFont small = smallFont(font());
    p.setFont(small);
    p.setPen(dimText);
    const QString label = visibleLabel(row.text) + QStringLiteral("  ") + QString::number(row.count);
    p.drawText(QRect(42, r.top(), r.width() - 50, r.height()), Qt::AlignVCenter | Qt::AlignLeft, label);
    p.setFont(font());
}

// A right-button press in a gap or below the last row emits nothing but is still consumed.
void SidebarList::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        const int index = rowAt(event->position().toPoint().y());
        if (index >= 0)
            emit rowMenuRequested(index, event->globalPosition().toPoint());
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

// The row is the one under the release point, and releasing outside the widget sends no click.
void SidebarList::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        const QPoint pos = event->position().toPoint();
        const int index = rowAt(pos.y());
        if (index >= 0 && rect().contains(pos))
            emit rowClicked(index, pos);
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

// A tooltip shows only over a section header's refresh button; elsewhere any tooltip is hidden,
// and true is returned either way.
bool SidebarList::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int index = rowAt(help->pos().y());
        if (index >= 0 && _rows[index].kind == SidebarRowKind::SectionHeader
            && refreshButtonRect(index).contains(help->pos())) {
            QToolTip::showText(help->globalPos(), QStringLiteral("Rafraîchir"), this);
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}
