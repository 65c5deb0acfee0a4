/*
 * Wraps a dialog or a pop-up menu in a coroutine result. Each function connects the widget's
 * signals to a local one-shot outcome object, shows the widget without blocking, then awaits the
 * outcome's finished signal. Several signals can compete (a result, destruction, the menu hiding),
 * and the outcome's done flag lets only the first one through. The outcome is the context object
 * of every connection, so they are disconnected when it is destroyed at the end of the coroutine.
 */
#include "widgets/awaitable_dialogs.h"

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QTimer>
#include <qcoro/qcorosignal.h>

namespace {
// Completes once with a text: the chosen action's, or empty when the menu closed without one.
class MenuOutcome : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void finish(const QString &value)
    {
        // Later calls, such as destroyed arriving after finished, are dropped so the awaiting
        // coroutine resumes only once.
        if (_done)
            return;
        _done = true;
        emit finished(value);
    }

signals:
    void finished(const QString &value);

private:
    bool _done = false;
};

// The same one-shot guard as MenuOutcome, carrying a dialog result code instead of a text.
class DialogOutcome : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void finish(int code)
    {
        if (_done)
            return;
        _done = true;
        emit finished(code);
    }

signals:
    void finished(int code);

private:
    bool _done = false;
};
} // namespace

QCoro::Task<int> showDialog(QPointer<QDialog> dialog)
{
    if (!dialog)
        co_return QDialog::Rejected;
    DialogOutcome outcome;
    QObject::connect(dialog, &QDialog::finished, &outcome, [&outcome](int code) { outcome.finish(code); });
    // A dialog destroyed before it finishes answers Rejected; if finished came first, the done
    // flag drops this call.
    QObject::connect(dialog, &QObject::destroyed, &outcome, [&outcome] { outcome.finish(QDialog::Rejected); });
    dialog->open();
    // The lambdas capture the local outcome by reference; they stop being called once it is
    // destroyed, because it is their connection context.
    const int result = co_await qCoro(&outcome, &DialogOutcome::finished);
    co_return result;
}

QCoro::Task<QString> popupChoice(QPointer<QMenu> menu, QPoint globalPosition)
{
    if (!menu)
        co_return QString();
    MenuOutcome outcome;
    for (QAction *action : menu->actions())
        QObject::connect(action, &QAction::triggered, &outcome,
                         [&outcome, action] { outcome.finish(action->data().toString()); });
    // The triggered action is reported after the menu hides: let it arrive first.
    QObject::connect(menu, &QMenu::aboutToHide, &outcome, [&outcome] {
        // The timer is given outcome as its context, so it cannot fire once the coroutine has
        // ended and destroyed outcome.
        QTimer::singleShot(0, &outcome, [&outcome] { outcome.finish(QString()); });
    });
    QObject::connect(menu, &QObject::destroyed, &outcome, [&outcome] { outcome.finish(QString()); });
    menu->popup(globalPosition);
    const QString value = co_await qCoro(&outcome, &MenuOutcome::finished);
    co_return value;
}

#include "awaitable_dialogs.moc"
