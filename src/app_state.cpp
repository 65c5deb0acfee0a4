/*
 * Holds the shared AppState, created at the first call to instance() and parented to the
 * application object; its connection list starts with the local connection.
 */
#include "app_state.h"

#include "services/settings.h"

#include <QCoreApplication>

AppState &AppState::instance()
{
    static AppState *shared = new AppState(Settings::instance(), QCoreApplication::instance());
    return *shared;
}

AppState::AppState(Settings &settings, QObject *parent) : QObject(parent), _settings(settings)
{
    connections.append(ConnectionView::local());
}

AppState::~AppState() = default;

// A linear search; nullptr when no connection has that id.
ConnectionViewPtr AppState::viewById(const QString &id) const
{
    for (const ConnectionViewPtr &view : connections)
        if (view->id == id)
            return view;
    return nullptr;
}
