/*
 * Keeps the full text apart from what is shown and re-elides it to the current width on each
 * resize, with the full text as the tooltip.
 */
#include "widgets/elided_label.h"

#include "util/visible_label.h"

ElidedLabel::ElidedLabel(const QString &text, QWidget *parent, Qt::TextElideMode mode)
    : QLabel(parent), _mode(mode)
{
    setTextFormat(Qt::PlainText);
    // The ignored width policy and the zero minimum width let a layout shrink the label freely;
    // the text is cut instead.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setFullText(text);
}

void ElidedLabel::setFullText(const QString &text)
{
    _full = visibleLabel(text);
    setToolTip(_full);
    _elide();
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {0, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    _elide();
}

void ElidedLabel::_elide()
{
    setText(fontMetrics().elidedText(_full, _mode, std::max(0, contentsRect().width())));
}
