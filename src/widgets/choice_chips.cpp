/*
 * Builds one checkable push button per name and places them by hand in wrapped rows, reporting a
 * height for each width. _arrange both measures (for heightForWidth and sizeHint) and places
 * (after setNames and on resize), so the reported height and the real layout always agree. Each
 * chip keeps its raw name in a "name" property, which names(), setSelected() and selected() read
 * back instead of the escaped label. A click toggles the chip itself and emits chosen; only
 * setSelected unchecks the other chips.
 */
#include "widgets/choice_chips.h"

#include "style/theme.h"
#include "util/visible_label.h"

#include <QPushButton>
#include <QResizeEvent>

namespace {
constexpr int kSpacing = 8;
constexpr int kWidthHint = 400;
} // namespace

ChoiceChips::ChoiceChips(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setStyleSheet(QStringLiteral(
        "QPushButton { color: %1; background: #26272B; border: 1px solid #3A3B40; border-radius: 13px;"
        " padding: 5px 12px; min-height: 16px; }"
        "QPushButton:hover { background: #2E2F34; }"
        "QPushButton:checked { color: white; background: %2; border-color: %3; }")
                      .arg(theme::rgba(theme::kText), theme::kSeed.darker(160).name(), theme::kSeed.name()));
}

void ChoiceChips::setNames(const QStringList &names)
{
    // std::exchange empties _chips before the old buttons are deleted, so the list never holds
    // deleted pointers.
    qDeleteAll(std::exchange(_chips, {}));
    for (const QString &name : names) {
        // A button reads "&" as a shortcut mark; a folder name is shown as it is, on one line.
        auto *chip = new QPushButton(visibleLabel(name).replace(u'&', QStringLiteral("&&")), this);
        chip->setCheckable(true);
        chip->setAutoDefault(false);
        chip->setFocusPolicy(Qt::TabFocus);
        // The raw name is stored apart from the escaped label text, so lookups compare against
        // what the owner passed in.
        chip->setProperty("name", name);
        connect(chip, &QPushButton::clicked, this, [this, name] { emit chosen(name); });
        // A child created after its parent is shown stays hidden unless it is shown explicitly.
        chip->show();
        _chips.append(chip);
    }
    // Places the new chips at the current width, then tells the layout that the height for a width
    // has changed.
    _arrange(width(), true);
    updateGeometry();
}

QStringList ChoiceChips::names() const
{
    QStringList names;
    for (const QPushButton *chip : _chips)
        names << chip->property("name").toString();
    return names;
}

void ChoiceChips::setSelected(const QString &name)
{
    for (QPushButton *chip : _chips)
        chip->setChecked(chip->property("name").toString() == name);
}

QString ChoiceChips::selected() const
{
    for (const QPushButton *chip : _chips)
        if (chip->isChecked())
            return chip->property("name").toString();
    return QString();
}

int ChoiceChips::_arrange(int width, bool move) const
{
    int x = 0, y = 0, rowHeight = 0;
    for (QPushButton *chip : _chips) {
        // A chip wider than the whole width is shrunk to it; the max with 1 keeps a zero or
        // negative width from giving an empty bound.
        const QSize size = chip->sizeHint().boundedTo(QSize(std::max(width, 1), QWIDGETSIZE_MAX));
        // Wraps only when the row already holds a chip, so an oversized chip takes a row alone.
        // Example: 60×26 chips at width 100: the first goes to (0,0) and x becomes 68; 68+60 >
        // 100, so the second goes to (0,34).
        if (x > 0 && x + size.width() > width) {
            x = 0;
            y += rowHeight + kSpacing;
            rowHeight = 0;
        }
        if (move)
            chip->setGeometry(x, y, size.width(), size.height());
        x += size.width() + kSpacing;
        rowHeight = std::max(rowHeight, size.height());
    }
    // No spacing is added after the last row; in the example above the height is 34+26 = 60.
    return y + rowHeight;
}

int ChoiceChips::heightForWidth(int width) const
{
    return _arrange(width, false);
}

QSize ChoiceChips::sizeHint() const
{
    return QSize(kWidthHint, heightForWidth(kWidthHint));
}

QSize ChoiceChips::minimumSizeHint() const
{
    // A zero minimum lets the layout squeeze the widget to any width; heightForWidth then adds
    // rows.
    return QSize(0, 0);
}

void ChoiceChips::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _arrange(event->size().width(), true);
}
