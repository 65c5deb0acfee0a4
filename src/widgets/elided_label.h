#pragma once
// A text on one line, cut with an ellipsis at the end when it does not fit. Control characters
// (a folder name may hold a line break) show as visible symbols instead of breaking the row.

#include <QLabel>

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString &text, QWidget *parent = nullptr, Qt::TextElideMode mode = Qt::ElideRight);
    QString fullText() const { return _full; }
    void setFullText(const QString &text);
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _elide();
    QString _full;
    Qt::TextElideMode _mode;
};
