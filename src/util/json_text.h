#pragma once
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

// QJsonObject sorts its keys, but the stored records (quick commands, open tabs, server profiles)
// keep a documented key order: write them member by member.
QString orderedJsonObject(const QList<QPair<QString, QJsonValue>> &members);
