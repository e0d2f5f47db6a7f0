#pragma once
// Keys pressed in a program's window the way a user presses them (through the
// window system's key path to the focus widget), and what they must do there:
// Return in a field keeps the window, no title-band button is a default
// button, and Tab moves a visible focus through the controls in the order a
// reader reads the window. GUI thread only.
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

class QPushButton;
class QWidget;

namespace dvtest {

// Shows, raises and activates `window`; false when it is not the active
// window within a minute.
bool showActive(QWidget *window);
// Lets posted events, layouts and paints run.
void settleWindows();
// Presses and releases `key` in `window`; the window delivers it to its focus
// widget, which passes on what it does not use.
void pressKey(QWidget *window, int key);
// Types `text` (Latin-1) in `window` key by key.
void typeText(QWidget *window, const QString &text);

// The visible, enabled fields below `root` that take typed text, a number or
// a key: line edits (not the ones inside spin boxes, combo boxes or
// key-sequence editors), spin boxes, editable combo boxes and key-sequence
// editors.
QList<QWidget *> returnFields(QWidget *root);

// What is wrong with the push buttons of `window`: a title-band button that
// takes the focus or is a default or auto-default button, or a default button
// other than `ok` (null: the window has none) or none, unless another push
// button has the focus (it is the default while it has). Empty when all is well.
QStringList defaultButtonProblems(QWidget *window, const QPushButton *ok);

// The place a reader meets `widget` at: its top-left in `window`, with every
// scroll area taken as scrolled to its top.
QPoint readingPlace(const QWidget *widget, const QWidget *window);
// True when a control at `b` comes after one at `a` for a reader: on the same
// row (tops apart by at most half the lower height) further right, or lower.
bool readsAfter(const QRect &a, const QRect &b);

// Presses Tab in `window` up to `presses` times, stopping once the focus comes
// back to a control it met, and returns what is wrong on the way: a focus
// outside the window, hidden, disabled or on a title-band button; a focused
// control without the focus ring, or that looks the same without the focus;
// a control reached before one that reads before it (the round may start
// anywhere and wrap once from the last control to the first). `visited` gets
// the controls in reading order, starting with the first. A picture of each step is saved under the
// test-shot folder as <shotName>-<step>.png.
QStringList tabWalkProblems(QWidget *window, int presses, const QString &shotName,
                            QList<QWidget *> *visited = nullptr);

} // namespace dvtest
