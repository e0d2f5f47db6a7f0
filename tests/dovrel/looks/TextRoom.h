#pragma once
// Finds texts that need more room than their widget gives them: labels, push
// buttons, check boxes and radio buttons, tool buttons that show text, group
// box titles, combo boxes, tab bar tabs and the rows of item views with the
// standard delegate. The room is what the widget's style lays the text out
// in; the need is the font's measure of the text. A widget that its parents
// cut off sideways (or, outside a scroll area, at the bottom) is reported too.
#include <QString>
#include <QStringList>

class QWidget;

namespace textroom {

// One line per text that does not fit, naming the widget, the text and the
// pixels needed against the pixels given. Widgets hidden under `root` are
// skipped.
QStringList crampedTexts(QWidget *root);

} // namespace textroom
