#pragma once
// The connection sections in sidebar order: this computer first, always, then each joined server
// in the order it joined; and the colour each connection is drawn in.

#include "workspace/connection_view.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QObject>

class Connections : public QObject {
    Q_OBJECT
public:
    explicit Connections(QObject *parent = nullptr);

    const QList<ConnectionViewPtr> &all() const { return _views; }
    ConnectionViewPtr localView() const { return _views.first(); }
    // The first view with that id, or null.
    ConnectionViewPtr viewById(const QString &id) const;
    QStringList ids() const;
    // Whether this very view is still listed (a server may leave while a flow waits).
    bool isListed(const ConnectionViewPtr &view) const { return _views.contains(view); }

    // A joined server's view goes last; a second view for a listed id is refused.
    bool add(ConnectionViewPtr view);
    // The local view never leaves; whether a view left.
    bool remove(const QString &id);

    // "local" is always slate grey; servers take the palette in the order they are first drawn,
    // for the whole run, so drawing hands colours out.
    QColor colorOf(const QString &id) const;
    static QColor localColor();
    static const QList<QColor> &remotePalette();

signals:
    void changed();

private:
    QList<ConnectionViewPtr> _views;
    mutable QHash<QString, QColor> _colors;
};
