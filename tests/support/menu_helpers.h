#pragma once
// Picking an entry of an open menu the way a user does: highlight it, press Return.

#include <QAction>
#include <QMenu>
#include <QTest>

inline void choose(QMenu *menu, const QString &label)
{
    for (QAction *action : menu->actions())
        if (action->text() == label) {
            menu->setActiveAction(action);
            QTest::keyClick(menu, Qt::Key_Return);
            return;
        }
    QFAIL(qPrintable("no entry " + label));
}
