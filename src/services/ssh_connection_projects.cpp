/*
 * Lists the folders directly under the resolved projects root, or under a project's path, with one
 * remote command, and makes them projects under that folder. Errors from `runCommand` propagate.
 */
#include "services/ssh_connection.h"

#include "services/projects.h"

QCoro::Task<QList<Project>> SshConnection::discoverProjects()
{
    const QString root = projectsRootResolved();
    const QString listing = co_await runCommand(Projects::listingCommand(root));
    co_return Projects::projectsNamed(root, Projects::dirNames(listing));
}

QCoro::Task<QList<Project>> SshConnection::discoverSubprojects(Project project)
{
    const QString listing = co_await runCommand(Projects::listingCommand(project.path));
    co_return Projects::projectsNamed(project.path, Projects::dirNames(listing));
}
