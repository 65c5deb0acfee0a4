#pragma once
#include <QJsonObject>
#include <QList>
#include <QString>

// A quick command: what the panel shows and the line typed into the terminal.
struct SavedCommand {
    QString label;
    QString command;

    static SavedCommand fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    // The JSON text of toJson with the keys in their documented order ("label", "command").
    QString toJsonText() const;
    static QList<SavedCommand> defaults();

    friend bool operator==(const SavedCommand &, const SavedCommand &) = default;
};
