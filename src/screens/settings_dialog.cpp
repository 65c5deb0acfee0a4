/*
 * Builds the settings overlay from four stacked sections (projects roots, terminal text size,
 * message bar switch, guide replay) inside a scroll area under a fixed header. Every control
 * writes straight into Settings, and Settings::changed drives _refresh, which pulls the stored
 * values back into the widgets, so the widgets hold no state of their own. The roots list is
 * rebuilt only when the stored list differs from the one shown. Adding a folder awaits the folder
 * picker; adding or removing one then reloads the projects in a detached coroutine.
 */
#include "screens/settings_dialog.h"

#include "platform/platform_text.h"
#include "services/settings.h"
#include "style/buttons.h"
#include "style/theme.h"
#include "util/detached_task.h"
#include "widgets/awaitable_dialogs.h"
#include "widgets/elided_label.h"
#include "widgets/folder_picker.h"
#include "widgets/line_icons.h"
#include "widgets/switch_button.h"
#include "workspace/app_state.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A 15 px demibold title, owned by `parent`.
QLabel *sectionLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(15);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

// Wraps by default; the size label turns wrapping off to stay on one line.
QLabel *dimText(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(theme::rgba(theme::kDimText)));
    return label;
}

// `size` sets both the drawn icon and the icon size, so the 12, 16 and 22 passed below give
// buttons of different sizes.
QToolButton *iconButton(LineIcon icon, int size, const QString &tip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setIcon(lineIcon(icon, theme::kText, size));
    button->setIconSize(QSize(size, size));
    button->setToolTip(tip);
    button->setAutoRaise(true);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 5px; border-radius: 6px; }"
                                         "QToolButton:hover { background: #2A2A2E; }"));
    return button;
}

// A row that flips its switch when clicked anywhere, like the switch itself.
class SwitchRow : public QWidget {
public:
    SwitchRow(SwitchButton *button, QWidget *parent) : QWidget(parent), _button(button) {}

protected:
    // Only a left-button release still inside the row counts, so pressing and dragging out
    // cancels. click() emits the switch's clicked signal, so a row click goes through the same
    // handler as a click on the switch.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            _button->click();
    }

private:
    SwitchButton *_button;
};

} // namespace

// The pickFolder hook is a member that can be replaced; the default calls the global ::pickFolder
// (the `::` gets past the member's name), starting from the current projects roots.
SettingsDialog::SettingsDialog(QWidget *host, AppState &state, Settings &settings)
    : OverlayDialog(host, Dismissal::OutsideClickOrEscape, QSize(kMaxWidth, 2000)), _state(state), _settings(settings)
{
    setObjectName(QStringLiteral("settingsDialog"));
    pickFolder = [this](QWidget *owner) {
        return ::pickFolder(owner, folderPickerStart(_settings.projectsRoots()));
    };
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _header = overlayHeader(this, QStringLiteral("Réglages"));
    layout->addWidget(_header);
    layout->addWidget(overlayDivider(this));

    // Created without a parent because the _build helpers parent their sections to _body;
    // setWidget below hands it to the scroll area.
    _body = new QWidget;
    _body->setObjectName(QStringLiteral("settingsBody"));
    auto *body = new QVBoxLayout(_body);
    body->setContentsMargins(22, 18, 22, 20);
    body->setSpacing(22);
    body->addWidget(_buildRoots());
    body->addWidget(_buildFontSize());
    body->addWidget(_buildCompose());
    body->addWidget(_buildGuide());
    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setWidget(_body);
    _scroll->setStyleSheet(QStringLiteral("QScrollArea, #settingsBody { background: transparent; }"));
    _scroll->viewport()->setAutoFillBackground(false);
    layout->addWidget(_scroll, 1);

    // Connected before the first _refresh, which fills every control from the stored values.
    connect(&_settings, &Settings::changed, this, &SettingsDialog::_refresh);
    _refresh();
}

QWidget *SettingsDialog::_buildRoots()
{
    auto *section = new QWidget(_body);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(sectionLabel(QStringLiteral("Dossiers de projets"), section));
    column->addWidget(dimText(QStringLiteral("Chaque sous-dossier de ces dossiers devient un projet ouvrable."), section));
    _noRoot = dimText(QStringLiteral("Aucun dossier — ajoutez-en un ci-dessous."), section);
    column->addWidget(_noRoot);
    _rootList = new QVBoxLayout;
    _rootList->setSpacing(2);
    column->addLayout(_rootList);
    _addRoot = new QPushButton(lineIcon(LineIcon::Plus, theme::kSeed.lighter(125), 14), QStringLiteral("Ajouter un dossier"), section);
    theme::makeOutlinedButton(_addRoot);
    _addRoot->setAutoDefault(false);
    column->addWidget(_addRoot, 0, Qt::AlignLeft);
    // A clicked handler cannot await, so the coroutine runs detached.
    connect(_addRoot, &QPushButton::clicked, this, [this] { startDetached(_addRootFolder()); });
    return section;
}

QWidget *SettingsDialog::_buildFontSize()
{
    auto *section = new QWidget(_body);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *title = new QHBoxLayout;
    title->addWidget(sectionLabel(QStringLiteral("Taille du texte du terminal"), section), 1);
    _sizeLabel = dimText(QString(), section);
    _sizeLabel->setWordWrap(false);
    title->addWidget(_sizeLabel);
    column->addLayout(title);

    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    _smaller = iconButton(LineIcon::TextSmaller, 16, QStringLiteral("Réduire"), section);
    _larger = iconButton(LineIcon::TextLarger, 22, QStringLiteral("Agrandir"), section);
    _slider = new QSlider(Qt::Horizontal, section);
    // A page step of 1 makes a click on the track move by one point, like the buttons.
    _slider->setRange(int(Settings::kMinFontSize), int(Settings::kMaxFontSize));
    _slider->setSingleStep(1);
    _slider->setPageStep(1);
    row->addWidget(_smaller);
    row->addWidget(_slider, 1);
    row->addWidget(_larger);
    column->addLayout(row);

    // The value above the knob while it is dragged.
    _sliderValue = new QLabel(this);
    _sliderValue->setObjectName(QStringLiteral("sliderValue"));
    _sliderValue->setStyleSheet(QStringLiteral("#sliderValue { background: %1; color: white; border-radius: 6px; padding: 3px 8px; }")
                                    .arg(theme::kSeed.name()));
    _sliderValue->hide();
    // Placed before it is shown, so it never appears at a stale position.
    connect(_slider, &QSlider::sliderPressed, this, [this] { _placeSliderValue(); _sliderValue->show(); _sliderValue->raise(); });
    connect(_slider, &QSlider::sliderReleased, _sliderValue, &QWidget::hide);
    // Each step is stored at once. The resulting _refresh blocks the slider's signals and leaves
    // the value alone while the knob is held, so the store and the slider never fight.
    connect(_slider, &QSlider::valueChanged, this, [this](int value) {
        if (_slider->isSliderDown())
            _placeSliderValue();
        _settings.setFontSize(value);
    });
    // The bump goes to Settings; the label and slider follow through changed and _refresh.
    connect(_smaller, &QToolButton::clicked, this, [this] { _settings.bumpFontSize(-1); });
    connect(_larger, &QToolButton::clicked, this, [this] { _settings.bumpFontSize(+1); });
    return section;
}

QWidget *SettingsDialog::_buildCompose()
{
    _compose = new SwitchButton;
    _compose->setObjectName(QStringLiteral("composeSwitch"));
    auto *row = new SwitchRow(_compose, _body);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(sectionLabel(QStringLiteral("Barre de message"), row));
    texts->addWidget(dimText(platformText(QStringLiteral("Dictée vocale et envoi multi-ligne sous le terminal.")), row));
    layout->addLayout(texts, 1);
    layout->addWidget(_compose, 0, Qt::AlignVCenter);
    _compose->setParent(row);
    // clicked(bool) carries the switch's new state, which becomes the stored visibility.
    connect(_compose, &SwitchButton::clicked, this, [this](bool on) { _settings.setComposeBarVisible(on); });
    return row;
}

QWidget *SettingsDialog::_buildGuide()
{
    _guide = new QPushButton(lineIcon(LineIcon::Help, theme::kText, 18), QStringLiteral("Revoir le guide de démarrage"), _body);
    _guide->setObjectName(QStringLiteral("guideReplay"));
    _guide->setIconSize(QSize(18, 18));
    _guide->setAutoDefault(false);
    _guide->setStyleSheet(QStringLiteral("#guideReplay { text-align: left; background: transparent; border: none; padding: 8px 0; }"
                                         "#guideReplay:hover { color: %1; }").arg(theme::kSeed.lighter(125).name()));
    _guide->setCursor(Qt::PointingHandCursor);
    connect(_guide, &QPushButton::clicked, this, &SettingsDialog::_replayGuide);
    return _guide;
}

// Rounds to a whole point: 13.6 gives "14 pt" and 12.4 gives "12 pt".
QString SettingsDialog::sizeText(double fontSize)
{
    return QString::number(qRound(fontSize)) + QStringLiteral(" pt");
}

void SettingsDialog::_refresh()
{
    // Cheap when the roots have not changed, since changed also fires for font size and the
    // switch.
    _rebuildRootRows();
    const double size = _settings.fontSize();
    _sizeLabel->setText(sizeText(size));
    {
        // Without the blocker, setValue would emit valueChanged and store the rounded value: a
        // stored 13.6 would be overwritten with 14.
        const QSignalBlocker blocker(_slider);
        if (!_slider->isSliderDown())
            _slider->setValue(qRound(size));
    }
    // Takes the slider's value rather than the stored size, so the bubble shows what the knob
    // points at.
    _sliderValue->setText(sizeText(_slider->value()));
    _sliderValue->adjustSize();
    _compose->setChecked(_settings.composeBarVisible());
}

void SettingsDialog::_rebuildRootRows()
{
    const QStringList roots = _settings.projectsRoots();
    // Skipping an identical list keeps the rows, and any row under the mouse, from being replaced
    // on every unrelated change.
    if (roots == _shownRoots)
        return;
    _shownRoots = roots;
    // A row may be the one whose button is being clicked: it goes once that click is over.
    while (QLayoutItem *item = _rootList->takeAt(0)) {
        // Hidden at once, while deletion waits; `delete item` frees only the layout item, not the
        // widget.
        item->widget()->hide();
        item->widget()->deleteLater();
        delete item;
    }
    for (const QString &root : roots) {
        auto *row = new QWidget(_body);
        row->setObjectName(QStringLiteral("rootRow"));
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        layout->addWidget(new IconView(LineIcon::Folder, theme::kDimText, 16, row));
        layout->addWidget(new ElidedLabel(root, row), 1);
        auto *remove = iconButton(LineIcon::Close, 12, QStringLiteral("Retirer ce dossier"), row);
        layout->addWidget(remove);
        // The root is captured by value, because the row, and with it this string, may be deleted
        // before the click is handled.
        connect(remove, &QToolButton::clicked, this, [this, root] { _removeRoot(root); });
        _rootList->addWidget(row);
        row->show();
    }
    // Shown only for an empty list. relayout() follows because the number of rows changes the
    // body's height.
    _noRoot->setVisible(roots.isEmpty());
    relayout();
}

// Every item in _rootList is a row widget, because _rebuildRootRows adds only widgets.
QList<QWidget *> SettingsDialog::rootRows() const
{
    QList<QWidget *> rows;
    for (int i = 0; i < _rootList->count(); ++i)
        rows << _rootList->itemAt(i)->widget();
    return rows;
}

// Fills a style option from the slider so the style gives the handle's rectangle for the current
// drag position. The bubble is centred over the handle, 6 px above its top, in dialog coordinates.
void SettingsDialog::_placeSliderValue()
{
    QStyleOptionSlider option;
    option.initFrom(_slider);
    option.orientation = Qt::Horizontal;
    option.minimum = _slider->minimum();
    option.maximum = _slider->maximum();
    option.sliderPosition = _slider->sliderPosition();
    option.sliderValue = _slider->value();
    const QRect handle = _slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, _slider);
    _sliderValue->setText(sizeText(_slider->value()));
    _sliderValue->adjustSize();
    const QPoint above = _slider->mapTo(this, QPoint(handle.center().x(), handle.top()));
    _sliderValue->move(above.x() - _sliderValue->width() / 2, above.y() - _sliderValue->height() - 6);
}

// The 1 is the divider between header and body. totalHeightForWidth returns a negative value when
// the layout has no height-for-width (the wrapped labels give it one); the body's size hint is
// used then.
int SettingsDialog::preferredHeight(int width) const
{
    const int bodyHeight = _body->layout()->totalHeightForWidth(width);
    return _header->sizeHint().height() + 1 + (bodyHeight > 0 ? bodyHeight : _body->sizeHint().height());
}

// The dialog may be closed while the picker is up; the QPointer turns null then and nothing is
// added. A cancelled pick yields no folder and also adds nothing.
QCoro::Task<> SettingsDialog::_addRootFolder()
{
    QPointer<SettingsDialog> self(this);
    const std::optional<QString> folder = co_await pickFolder(this);
    if (!self || !folder)
        co_return;
    // The store emits changed, which rebuilds the rows.
    _settings.addProjectsRoot(*folder);
    startDetached(_state.refreshProjects());
}

// The projects list is reloaded in the background; the roots rows follow from changed.
void SettingsDialog::_removeRoot(const QString &root)
{
    _settings.removeProjectsRoot(root);
    startDetached(_state.refreshProjects());
}

void SettingsDialog::_replayGuide()
{
    // The overlay is accepted before the onboarding flag is cleared.
    accept();
    _settings.setOnboardingDone(false);
}

QCoro::Task<> showSettingsDialog(QWidget *host, AppState &state, Settings &settings)
{
    // Held by a QPointer, which reads as null rather than dangling if the dialog is deleted.
    QPointer<QDialog> dialog = new SettingsDialog(host, state, settings);
    co_await showDialog(dialog);
}
