#pragma once
// A test world's view of what the program shows: when DOVREL_DIAG_WIDGETS=1
// is in the environment, every window that shows (or whose widgets show or
// hide, or whose parts move) is written to the start-up trace a moment later,
// one line for the window, one for each of its parts (the widgets directly in
// it, as they stack: the desktop layer's boxes, notes and lists) and one for
// each thing a user can act on in it (menu entries, buttons, boxes to tick,
// fields, lists, tab bars, the tab shown as "tab-on") with the part it is in,
// its text and its place on the screen. A seeded explorer picks what it acts on by text that
// way instead of by position. Each window's place and each part's, as the
// fittings after a screen change see them, follow as "widgets.place" lines
// ("part=window" or the part's id, cls= its class, rect=, strip= its title
// strip or "-", folded=, user= 1 where the user put it there by hand, held=
// 1 while a drag holds it), and after every dump a "widgets.stack" line
// names the program's shown windows as the window system stacks them,
// lowest first ("wins=" their ids). Off without the variable.
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

class QWidget;

class WidgetTrace : public QObject {
public:
    // Where a line goes: the phase ("widgets.begin", "widget", "widgets.end",
    // "widgets.hidden") and its detail.
    using Sink = std::function<void(const char *phase, const QString &detail)>;

    // Installs the trace on the application when the variable asks for it;
    // true when it did.
    static bool installWhenAsked();

    // Watches every widget of the application (installed on qApp) or one
    // widget's window and what is in it; lines go to `sink`.
    WidgetTrace(Sink sink, QObject *parent);

    // How long after a show or hide its window is written.
    static constexpr int kSettleMs = 150;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void dumpPending();
    void dumpWindow(QWidget *window);
    void dumpWidget(quintptr win, const QWidget *w);
    void line(const char *phase, quintptr win, const QString &rest);

    Sink sink_;
    QSet<QWidget *> pending_;
    bool scheduled_ = false;
};
