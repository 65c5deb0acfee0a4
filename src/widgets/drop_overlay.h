#pragma once
// Shown over the terminal area while files or folders are dragged over it: a tint of the primary
// colour, a border, and what a drop will do.

#include <QWidget>

class DropOverlay : public QWidget {
    Q_OBJECT
public:
    // Covers `area` and follows its size; hidden until shown.
    explicit DropOverlay(QWidget *area);

    static QString text();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};
