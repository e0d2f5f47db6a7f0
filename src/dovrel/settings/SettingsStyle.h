#pragma once
// The style sheet of the settings centre. Sizes in it are written "@N" (N
// device-independent pixels) and scaled for the window's monitor before use.
#include <QString>

// The sheet with its "@N" size tokens, one rule per line after two empty lines.
const QString &settingsStyleTemplate();

// The template with every "@N" replaced by qRound(N * scale); a minus sign in
// front of the "@" stays in front of the scaled number.
QString scaleStyleSheet(double scale);

// The rules that give a spin box under this sheet its step buttons back (the
// sheet's frame takes the style's own away), scaled as scaleStyleSheet does.
QString spinBoxStepSheet(double scale);
