#include "workspace/connection_view.h"

#include "services/ssh_connection.h"

std::shared_ptr<ConnectionView> ConnectionView::local()
{
    auto view = std::make_shared<ConnectionView>();
    view->id = QStringLiteral("local");
    return view;
}

std::shared_ptr<ConnectionView> ConnectionView::remote(std::shared_ptr<SshConnection> connection)
{
    auto view = std::make_shared<ConnectionView>();
    view->profile = connection->profile();
    view->id = view->profile->id;
    view->connection = std::move(connection);
    return view;
}
