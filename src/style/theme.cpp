/*
 * Sets the whole application's dark look: the Fusion style, a palette built from the fixed theme
 * colours, and one application-wide style sheet for tooltips, menus, dialogs, buttons and line
 * edits. rgba() renders a colour for those style sheets.
 */
#include "style/theme.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

namespace theme {

QString rgba(const QColor &color)
{
    // Keeps the alpha that QColor::name() leaves out, so kDimText becomes rgba(255,255,255,140).
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

namespace {
// The dark variant of a scheme built from the seed: surfaces near black, the seed's hue for
// accents and selection.
QPalette darkPaletteFromSeed()
{
    const QColor surface(0x1A, 0x1A, 0x1C);
    const QColor field(0x12, 0x12, 0x14);
    const QColor onSeed(0xFF, 0xFF, 0xFF);
    QPalette p;
    p.setColor(QPalette::Window, kWindow);
    p.setColor(QPalette::WindowText, kText);
    p.setColor(QPalette::Base, field);
    p.setColor(QPalette::AlternateBase, surface);
    p.setColor(QPalette::Text, kText);
    p.setColor(QPalette::PlaceholderText, kDimText);
    p.setColor(QPalette::Button, surface);
    p.setColor(QPalette::ButtonText, kText);
    p.setColor(QPalette::BrightText, onSeed);
    p.setColor(QPalette::Highlight, kSeed);
    p.setColor(QPalette::HighlightedText, onSeed);
    p.setColor(QPalette::Link, kSeed.lighter(120));
    p.setColor(QPalette::ToolTipBase, QColor(0x24, 0x24, 0x28));
    p.setColor(QPalette::ToolTipText, kText);
    p.setColor(QPalette::Mid, kDivider);
    p.setColor(QPalette::Dark, QColor(0x08, 0x08, 0x08));
    // Only these three roles get a disabled colour; every other role keeps the same colour in the
    // disabled group.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, kDimText);
    return p;
}
} // namespace

void apply(QApplication &app)
{
    // If Fusion cannot be created, the platform style stays and the palette and style sheet still
    // apply.
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        app.setStyle(fusion);
    // The palette comes after the style, because switching styles can reset the application
    // palette.
    app.setPalette(darkPaletteFromSeed());
    // %1 is the seed's hex name, used for the selected menu item, the default button and a focused
    // line edit's border.
    app.setStyleSheet(QStringLiteral(
        "QToolTip { color: white; background: #242428; border: 1px solid #3a3a3e; padding: 4px; }"
        "QMenu { background: #1C1C1F; border: 1px solid #333; padding: 4px; }"
        "QMenu::item { padding: 5px 18px; border-radius: 4px; }"
        "QMenu::item:selected { background: %1; }"
        "QMenuBar { background: #161616; }"
        "QDialog { background: #1C1C1F; }"
        "QPushButton { padding: 6px 14px; border-radius: 6px; background: #2A2A2E; border: 1px solid #3A3A3E; }"
        "QPushButton:default { background: %1; border-color: %1; color: white; }"
        "QLineEdit { padding: 6px; border-radius: 6px; border: 1px solid #3A3A3E; background: #121214; }"
        "QLineEdit:focus { border-color: %1; }").arg(kSeed.name()));
}

} // namespace theme
