/*
 * Drives a window by key events and reports what keyboard use gets wrong there, as readable
 * sentences in a list that is empty when all is well. Keys go to the native window handle, so a
 * window must have been shown before one is pressed. Each press or typed text ends by letting
 * events and layouts settle, so the next look at the focus or at a picture sees the finished
 * state. The Tab walk combines these parts: it presses, checks the focused control, compares
 * pictures, and at the end judges the order by positions that leave scrolling out.
 */
#include "support/WindowKeys.h"

#include "platform/gui/DialogKeys.h"
#include "platform/gui/FocusRing.h"
#include "support/TestPaths.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdlib>

namespace dvtest {

namespace {

QString nameOf(const QWidget *w)
{
    if (!w) {
        return QStringLiteral("(none)");
    }
    QString text = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty()) {
        text += QLatin1Char('#') + w->objectName();
    }
    if (auto *b = qobject_cast<const QAbstractButton *>(w); b && !b->text().isEmpty()) {
        text += QStringLiteral(" \"%1\"").arg(b->text());
    }
    return text;
}

// The search starts at the parent and ends before `stop`, so neither `w` itself nor `stop` is ever
// tested.
bool insideOf(const QWidget *w, const QWidget *stop, bool (*test)(const QWidget *))
{
    for (const QWidget *p = w->parentWidget(); p && p != stop; p = p->parentWidget()) {
        if (test(p)) {
            return true;
        }
    }
    return false;
}

// These widgets can hold a line edit of their own. It belongs to the outer control and must not
// count as a second field.
bool isCompound(const QWidget *w)
{
    return qobject_cast<const QAbstractSpinBox *>(w) || qobject_cast<const QComboBox *>(w) ||
           qobject_cast<const QKeySequenceEdit *>(w);
}

// The window's picture of `widget` and a little around it (the ring and a
// focus border may lie on the edge).
QImage pictureOf(QWidget *window, QWidget *widget)
{
    const QRect area(widget->mapTo(window, QPoint(0, 0)), widget->size());
    // One fixed pixel format for both pictures lets the Tab walk compare them with a plain ==.
    return window->grab(area.adjusted(-2, -2, 2, 2)).toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

bool showActive(QWidget *window)
{
    window->show();
    window->raise();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window, 60000)) {
        return false;
    }
    settleWindows();
    return true;
}

void settleWindows()
{
    // Handling one event or layout may post the next, so one round is not enough. The count is
    // fixed, so a window that keeps posting cannot hold the test here for good.
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
}

void pressKey(QWidget *window, int key)
{
    QTest::keyClick(window->windowHandle(), Qt::Key(key));
    settleWindows();
}

void typeText(QWidget *window, const QString &text)
{
    for (const QChar c : text) {
        QTest::keyClick(window->windowHandle(), c.toLatin1());
    }
    settleWindows();
}

QList<QWidget *> returnFields(QWidget *root)
{
    QList<QWidget *> out;
    for (QWidget *w : root->findChildren<QWidget *>()) {
        // isVisible() is also false below a hidden parent, so the fields of a hidden page drop
        // out. The bit test takes every policy that includes Tab, such as StrongFocus and
        // WheelFocus, but not ClickFocus.
        if (!w->isVisible() || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus)) {
            continue;
        }
        const bool edit = qobject_cast<QLineEdit *>(w) && !insideOf(w, root, isCompound);
        const bool spin = qobject_cast<QAbstractSpinBox *>(w) != nullptr;
        const bool keys = qobject_cast<QKeySequenceEdit *>(w) != nullptr;
        auto *combo = qobject_cast<QComboBox *>(w);
        if (edit || spin || keys || (combo && combo->isEditable())) {
            out << w;
        }
    }
    return out;
}

QStringList defaultButtonProblems(QWidget *window, const QPushButton *ok)
{
    QStringList problems;
    for (QPushButton *b : window->findChildren<QPushButton *>()) {
        // findChildren() also goes down into dialogs that are children of this window. Their
        // buttons have a default of their own and are not judged here.
        if (b->window() != window) {
            continue;
        }
        if (platform::isTitleBandButton(b)) {
            if (b->isDefault() || b->autoDefault() || b->focusPolicy() != Qt::NoFocus) {
                problems << QStringLiteral("title-band button %1 can be pressed by Return or Tab").arg(nameOf(b));
            }
        } else if (b->isDefault() && b != ok && !b->hasFocus()) {
            problems << QStringLiteral("%1 is the default button").arg(nameOf(b));
        }
    }
    // A focused push button is the default while it has the focus.
    auto *focusButton = qobject_cast<QPushButton *>(QApplication::focusWidget());
    // While another push button of this window has the focus, `ok` may lose the default, so its
    // absence is then no problem. Focus in a different window excuses nothing.
    const bool otherFocused = focusButton && focusButton != ok && focusButton->window() == window;
    if (ok && !ok->isDefault() && !otherFocused) {
        problems << QStringLiteral("the OK button %1 is not the default").arg(nameOf(ok));
    }
    return problems;
}

QPoint readingPlace(const QWidget *widget, const QWidget *window)
{
    QPoint at;
    for (const QWidget *w = widget; w && w != window; w = w->parentWidget()) {
        const QWidget *parent = w->parentWidget();
        const auto *area = parent && parent->parentWidget()
                               ? qobject_cast<const QScrollArea *>(parent->parentWidget())
                               : nullptr;
        // The content widget of a scroll area sits in the viewport at minus the scroll offset, for
        // example at (0,-120) when scrolled down by 120. Leaving out just that one position gives
        // the place as if scrolled to the top; the viewport's own position still counts.
        const bool scrolled = area && area->viewport() == parent && area->widget() == w;
        if (!scrolled) {
            at += w->pos();
        }
    }
    return at;
}

bool readsAfter(const QRect &a, const QRect &b)
{
    // Heights of 20 and 30 give a slack of 10: tops at 100 and 108 are one row, where the left
    // edge decides, while 100 and 112 are two rows. On one row, equal left edges do not read as
    // after.
    const int slack = std::min(a.height(), b.height()) / 2;
    if (std::abs(b.top() - a.top()) <= slack) {
        return b.left() > a.left();
    }
    return b.top() > a.top();
}

QStringList tabWalkProblems(QWidget *window, int presses, const QString &shotName, QList<QWidget *> *visited)
{
    QStringList problems;
    QList<QWidget *> seen;
    QWidget *start = QApplication::focusWidget();
    const QString dir = QString::fromStdString(shotsDir());
    for (int step = 1; step <= presses; ++step) {
        pressKey(window, Qt::Key_Tab);
        QWidget *focus = QApplication::focusWidget();
        const QString where = QStringLiteral("Tab %1: %2").arg(step).arg(nameOf(focus));
        // A null focus ends the walk here, so the checks below can use `focus` freely.
        if (!focus || focus->window() != window) {
            problems << where + QStringLiteral(" is not in the window");
            break;
        }
        if (focus == start || seen.contains(focus)) {
            break; // round once
        }
        seen << focus;
        // A control scrolled out of view or clipped by its parents still counts as visible to Qt;
        // its empty visible region gives it away.
        if (!focus->isVisible() || focus->visibleRegion().isEmpty()) {
            problems << where + QStringLiteral(" cannot be seen");
        }
        if (!focus->isEnabled()) {
            problems << where + QStringLiteral(" is disabled");
        }
        if (platform::isTitleBandButton(focus)) {
            problems << where + QStringLiteral(" is a title-band button");
        }
        if (!platform::focusRingOf(focus)) {
            problems << where + QStringLiteral(" has no focus ring");
        }
        if (!dir.isEmpty()) {
            window->grab().save(QStringLiteral("%1/%2-%3.png").arg(dir, shotName).arg(step), "PNG");
        }
        // The focused picture must be taken before the focus is cleared. The focus then goes back
        // with the Tab reason, because a control may react to the reason, as a line edit does by
        // selecting its text.
        const QImage focused = pictureOf(window, focus);
        focus->clearFocus();
        settleWindows();
        const QImage plain = pictureOf(window, focus);
        focus->setFocus(Qt::TabFocusReason);
        settleWindows();
        if (focused == plain) {
            problems << where + QStringLiteral(" looks the same with and without the focus");
        }
        // The next Tab starts from the control that has the focus, so without it the rest of the
        // walk would say nothing about the order.
        if (QApplication::focusWidget() != focus) {
            problems << where + QStringLiteral(" did not take the focus back");
            break;
        }
    }
    // Once round, the focus wraps from the last control to the first: read
    // from there, the whole round is in order.
    const auto placeOf = [window](const QWidget *w) { return QRect(readingPlace(w, window), w->size()); };
    // The first step backwards is taken as the wrap. A walk that met C, D, A, B steps back at i =
    // 2 and is turned into A, B, C, D. A second step backwards stays in the list and is reported
    // below.
    for (int i = 1; i < seen.size(); ++i) {
        if (!readsAfter(placeOf(seen[i - 1]), placeOf(seen[i]))) {
            seen = seen.mid(i) + seen.mid(0, i);
            break;
        }
    }
    for (int i = 1; i < seen.size(); ++i) {
        const QRect a = placeOf(seen[i - 1]);
        const QRect b = placeOf(seen[i]);
        if (!readsAfter(a, b)) {
            problems << QStringLiteral("Tab goes from %1 at (%2,%3) back to %4 at (%5,%6)")
                            .arg(nameOf(seen[i - 1]))
                            .arg(a.left())
                            .arg(a.top())
                            .arg(nameOf(seen[i]))
                            .arg(b.left())
                            .arg(b.top());
        }
    }
    if (visited) {
        *visited = seen;
    }
    return problems;
}

} // namespace dvtest
