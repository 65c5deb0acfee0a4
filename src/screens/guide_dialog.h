#pragma once
// The built-in user guide: nine short sections, each an icon, a title and a paragraph, in a
// scrolling area under a fixed header. Closed by its button, Escape or a click outside.

#include "widgets/line_icons.h"
#include "widgets/overlay_dialog.h"

#include <QList>
#include <qcoro/qcorotask.h>

class QScrollArea;

struct GuideEntry {
    LineIcon icon;
    QString title;
    QString text;
};

class GuideDialog : public OverlayDialog {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 560;
    static constexpr int kMaxHeight = 620;

    explicit GuideDialog(QWidget *host);
    // The nine entries in order, as this platform words them.
    static QList<GuideEntry> entries();
    QScrollArea *scrollArea() const { return _scroll; }

protected:
    int preferredHeight(int width) const override;

private:
    QScrollArea *_scroll;
};

// Shows the guide over `host`'s window and completes once it is closed.
QCoro::Task<> showGuideDialog(QWidget *host);
