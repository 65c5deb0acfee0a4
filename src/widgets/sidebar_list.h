#pragma once
// The scrolling body of the sidebar: every row painted from the rows read from AppState, so a
// redraw after a notification costs one pass over the model and no widget per project.

#include "widgets/sidebar_rows.h"

#include <QVariantAnimation>
#include <QWidget>

class AppState;

class SidebarList : public QWidget {
    Q_OBJECT
public:
    explicit SidebarList(AppState &state, QWidget *parent = nullptr);

    // Reads the rows from the model again and repaints.
    void rebuild();

    const QList<SidebarRow> &rows() const { return _rows; }
    int rowAt(int y) const;
    QRect rowRect(int index) const;
    QRect refreshButtonRect(int index) const; // section headers
    QRect expandArrowRect(int index) const;   // project rows
    bool isBlinking() const { return _blink.state() == QAbstractAnimation::Running; }

    QSize sizeHint() const override;

signals:
    void rowClicked(int index, QPoint pos);
    void rowMenuRequested(int index, QPoint globalPos);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void _paintRow(QPainter &p, const SidebarRow &row);
    void _paintHeader(QPainter &p, const SidebarRow &row, const QRect &r);
    void _paintTile(QPainter &p, const SidebarRow &row, const QRect &r, int indent);
    void _paintGit(QPainter &p, const GitInfo &git, int x, int y, int right);
    void _paintDim(QPainter &p, const SidebarRow &row, const QRect &r);
    void _paintHiddenHeader(QPainter &p, const SidebarRow &row, const QRect &r);
    void _updateAnimations();
    void _repaintKind(SidebarRowKind kind);

    AppState &_state;
    QList<SidebarRow> _rows;
    QVariantAnimation _blink; // attention dots: opacity 1.0 -> 0.2 -> 1.0
    QVariantAnimation _spin;  // loading rows
};
