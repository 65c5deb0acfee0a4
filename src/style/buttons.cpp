/*
 * Gives single push buttons the two accent looks by setting each widget's own style sheet from the
 * theme colours; these rules take precedence over the application-wide QPushButton rules set in
 * apply().
 */
#include "style/buttons.h"

#include "style/theme.h"

#include <QPushButton>

namespace theme {

void makeMainButton(QPushButton *button)
{
    // %2 is the seed at 112% brightness for hover; %3 goes through rgba() because QColor::name()
    // drops the alpha that dims disabled text.
    button->setStyleSheet(QStringLiteral(
        "QPushButton { background: %1; border: 1px solid %1; color: white; border-radius: 8px; padding: 7px 20px;"
        " font-weight: 600; }"
        "QPushButton:hover { background: %2; border-color: %2; }"
        "QPushButton:disabled { background: #2A2A2E; border-color: #2A2A2E; color: %3; }")
                              .arg(kSeed.name(), kSeed.lighter(112).name(), rgba(kDimText)));
}

void makeOutlinedButton(QPushButton *button)
{
    // Text is the seed lightened to 125%, readable on the transparent background.
    button->setStyleSheet(QStringLiteral(
        "QPushButton { background: transparent; border: 1px solid #4A4A50; color: %1; border-radius: 8px;"
        " padding: 7px 16px; }"
        "QPushButton:hover { background: #232327; }"
        "QPushButton:disabled { color: %2; border-color: #333338; }")
                              .arg(kSeed.lighter(125).name(), rgba(kDimText)));
}

} // namespace theme
