#pragma once
// The desktop as a tab's session sees it, recording what the session hands over.

#include "services/terminal_integration.h"

#include <QStringList>

class RecordingIntegration : public TerminalIntegration {
public:
    QString clipboard = QStringLiteral("untouched");
    QStringList titles;
    int bells = 0;

    void setClipboardText(const QString &text) override { clipboard = text; }
    void bell() override { ++bells; }
    void setTitle(const QString &title) override { titles.append(title); }
};
