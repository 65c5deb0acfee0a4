/*
 * Keeps the ordered list of connection views and forwards each view's changed signal as its own.
 * The constructor puts the local view first, and it is never removed; colours are handed out
 * lazily, on first request.
 */
#include "workspace/connections.h"

namespace {
const QString kLocalId = QStringLiteral("local");
}

Connections::Connections(QObject *parent) : QObject(parent)
{
    add(ConnectionView::local());
}

ConnectionViewPtr Connections::viewById(const QString &id) const
{
    for (const ConnectionViewPtr &view : _views)
        if (view->id() == id)
            return view;
    return nullptr;
}

QStringList Connections::ids() const
{
    QStringList ids;
    for (const ConnectionViewPtr &view : _views)
        ids.append(view->id());
    return ids;
}

bool Connections::add(ConnectionViewPtr view)
{
    // A null view, or a second view with an id already listed, is refused, so ids stay unique and
    // viewById finds at most one.
    if (!view || viewById(view->id()))
        return false;
    connect(view.get(), &ConnectionView::changed, this, &Connections::changed);
    _views.append(std::move(view));
    emit changed();
    return true;
}

bool Connections::remove(const QString &id)
{
    const ConnectionViewPtr view = viewById(id);
    if (!view || view == localView())
        return false;
    // Cuts the forwarding set up in add before the view leaves the list.
    view->disconnect(this);
    _views.removeOne(view);
    emit changed();
    return true;
}

QColor Connections::localColor()
{
    return QColor(0x6B, 0x77, 0x85);
}

const QList<QColor> &Connections::remotePalette()
{
    static const QList<QColor> palette{
        QColor(0x4F, 0x9C, 0xF9), // blue
        QColor(0x3D, 0xD6, 0x8C), // green
        QColor(0xE0, 0xA0, 0x30), // amber
        QColor(0xB5, 0x7B, 0xE0), // violet
        QColor(0xF2, 0x68, 0x5C), // red
        QColor(0x34, 0xC0, 0xC8), // teal
    };
    return palette;
}

QColor Connections::colorOf(const QString &id) const
{
    if (id == kLocalId)
        return localColor();
    const auto known = _colors.constFind(id);
    if (known != _colors.constEnd())
        return *known;
    const QList<QColor> &palette = remotePalette();
    // The slot is the count of servers coloured so far: the first gets blue, and the seventh wraps
    // back to blue (6 % 6 = 0). A server that left keeps its colour when it returns, since nothing
    // clears the hash.
    const QColor color = palette.at(_colors.size() % palette.size());
    _colors.insert(id, color);
    return color;
}
