#pragma once
// The two button looks of the onboarding and the dialogs: the main (filled, accent) button and
// the outlined one.

class QPushButton;

namespace theme {
void makeMainButton(QPushButton *button);
void makeOutlinedButton(QPushButton *button);
}
