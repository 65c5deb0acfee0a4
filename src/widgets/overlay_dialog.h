#pragma once
// A modal dialog drawn inside its window, over a dimmed barrier that covers the whole window:
// nothing under it can be clicked, and a click on the barrier closes the dialog when it may be
// dismissed that way. Shown with open() and awaited like any dialog (showDialog); it goes away
// with its barrier once it has finished, and the keyboard goes back where it was before.

#include <QDialog>
#include <QPointer>
#include <QSize>

class OverlayDialog : public QDialog {
    Q_OBJECT
public:
    enum class Dismissal {
        OutsideClickOrEscape, // a click on the barrier or Escape rejects the dialog
        ButtonsOnly,          // only the dialog's own buttons close it
    };
    static constexpr int kWindowMargin = 24;

    OverlayDialog(QWidget *host, Dismissal dismissal, QSize maximumSize);
    ~OverlayDialog() override;

    QWidget *barrier() const { return _barrier; }
    void setVisible(bool visible) override;
    // Places the dialog again after its content changed height.
    void relayout();

protected:
    // The height the dialog asks for at a given width; the window may give it less.
    virtual int preferredHeight(int width) const;
    void keyPressEvent(QKeyEvent *event) override;
    // A press that nothing inside took stops here: the barrier under it would close the dialog.
    void mousePressEvent(QMouseEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void _returnFocus();

    QPointer<QWidget> _barrier;
    // Where the user was typing when the dialog opened: the keyboard goes back there.
    QPointer<QWidget> _focusBefore;
    QPointer<QWidget> _window;
    const Dismissal _dismissal;
    const QSize _maximumSize;
};

// A dialog's header: its title, large and semi-bold, and at the right end a close button with
// the tooltip "Fermer" that rejects the dialog; a thin divider under it.
QWidget *overlayHeader(OverlayDialog *dialog, const QString &title);
// A one-pixel line across a dialog.
QWidget *overlayDivider(QWidget *parent);
