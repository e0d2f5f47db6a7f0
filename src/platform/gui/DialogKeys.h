#pragma once
// What Return and Escape do in the program's windows, and the buttons of a
// window's own title band. A dialog presses its default button on Return; Qt makes
// the first push button of a dialog its default when the code names none, and
// that is often the close button of a title band drawn by the window itself.
// GUI thread only.
#include <functional>

class QAbstractButton;
class QDialog;
class QDialogButtonBox;
class QWidget;

namespace platform {

// A button of a window's own title band (close, collapse, menu): it takes no
// keyboard focus (Escape closes, the band is for the mouse) and is never a
// dialog's default button, so Return anywhere in the window never presses it.
void markTitleBandButton(QAbstractButton *button);
// True for a button marked above.
bool isTitleBandButton(const QWidget *widget);

// For a dialog without an OK button (a settings window, a list to manage):
// no push button is its default, and a Return or Enter that the focused
// control leaves unused is taken by the dialog, which stays open. A line edit
// or spin box has applied its text by then; a focused push or tool button is
// pressed, as Space would press it. Buttons added later lose their default
// role when the dialog is shown again. Call once, after the dialog is built.
void keepOpenOnReturn(QDialog *dialog);
// True for a dialog set up by keepOpenOnReturn.
bool keepsOpenOnReturn(const QDialog *dialog);

// For a field whose Return has a job of its own (add what was typed to a
// list) in a dialog that has an OK: Return does that job and stops there,
// without pressing OK. Call once the field belongs to its dialog.
void keepReturnInField(QWidget *field);

// For a window that is not a QDialog (a QDialog closes on Escape by itself):
// an Escape without modifiers that the focused control leaves unused closes
// the window through `close`, its own close path (the window's close() when
// none is given: its closeEvent may still refuse). Escape changes nothing
// else. Call once, after the window is built.
void closeOnEscape(QWidget *window, std::function<void()> close = {});

// A button box lays its buttons out in the desktop's order (Cancel before OK
// on many Linux desktops) but keeps the focus chain in the order they were
// added. This chains them as they are shown, left to right, after whatever
// comes before the box. Call once every button is added.
void tabButtonsAsShown(QDialogButtonBox *box);

} // namespace platform
