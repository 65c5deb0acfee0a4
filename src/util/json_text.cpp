#include "util/json_text.h"

#include <QJsonArray>
#include <QJsonDocument>

static QString valueText(const QJsonValue &value)
{
    // QJsonDocument serialises only objects and arrays: take the one element of an array.
    const QByteArray a = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(a.mid(1, a.size() - 2));
}

QString orderedJsonObject(const QList<QPair<QString, QJsonValue>> &members)
{
    QString out = QStringLiteral("{");
    for (qsizetype i = 0; i < members.size(); ++i) {
        if (i)
            out += u',';
        out += valueText(members[i].first) + u':' + valueText(members[i].second);
    }
    return out + u'}';
}
