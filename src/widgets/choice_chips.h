#pragma once
// A row of selectable chips, one per name, wrapped to the width: at most one is shown selected,
// and a click tells which name was chosen (the owner decides what is selected).

#include <QList>
#include <QStringList>
#include <QWidget>

class QPushButton;

class ChoiceChips : public QWidget {
    Q_OBJECT
public:
    explicit ChoiceChips(QWidget *parent = nullptr);

    void setNames(const QStringList &names);
    QStringList names() const;
    // Shows the chip of this name selected, every other one not; no chip for an unknown name.
    void setSelected(const QString &name);
    QString selected() const;
    QList<QPushButton *> chips() const { return _chips; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void chosen(const QString &name);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Lays the chips out in rows at a width; the height they take.
    int _arrange(int width, bool move) const;

    QList<QPushButton *> _chips;
};
