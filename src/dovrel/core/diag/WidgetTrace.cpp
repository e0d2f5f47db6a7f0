#include "dovrel/core/diag/WidgetTrace.h"

#include "dovrel/core/diag/StartupTrace.h"
#include "dovrel/core/screens/FreePlacement.h"
#include "platform/gui/fit/WindowFitter.h"
#include "platform/gui/fit/FitOrder.h"
#include "platform/gui/fit/WindowPlaces.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTabBar>
#include <QTextEdit>
#include <QTimer>

#include <vector>

namespace {

constexpr int kTextLimit = 60; // characters of a text written
constexpr int kRowsLimit = 40; // rows of a list written

// One line of text without the brackets that end a trace line's detail.
QString shortText(QString text)
{
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char(')'), QLatin1Char(']'));
    text.replace(QLatin1Char('('), QLatin1Char('['));
    return text.left(kTextLimit).trimmed();
}

QString rectText(const QRect &r)
{
    return QStringLiteral("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QRect globalRect(const QWidget *w, const QRect &local)
{
    return QRect(w->mapToGlobal(local.topLeft()), local.size());
}

// A part's name in the trace: its address, the same in every dump of its life.
QString partId(const QWidget *part)
{
    return QString::number(reinterpret_cast<quintptr>(part), 16);
}

// A widget as large as its window that holds others (the desktop layer
// inside its background window): its children are the window's parts.
bool isLayer(const QWidget *w)
{
    return !w->isWindow() && w->size() == w->window()->size();
}

// The parts of `window` under `holder`, lowest first as they stack.
void collectParts(const QWidget *window, const QWidget *holder, std::vector<QWidget *> &parts)
{
    for (QObject *object : holder->children()) {
        auto *child = qobject_cast<QWidget *>(object);
        if (!child || child->isWindow() || !child->isVisibleTo(window)) {
            continue;
        }
        if (isLayer(child) && !child->children().isEmpty()) {
            collectParts(window, child, parts);
        } else {
            parts.push_back(child);
        }
    }
}

QString item(const QString &kind, const QRect &rect, const QString &text)
{
    return kind + QLatin1Char(' ') + rectText(rect) + QLatin1Char(' ') + shortText(text);
}

// What the fittings after a screen change know of a window (a part of the
// desktop layer or a window of its own): where it is, its title strip (what
// must stay uncovered and answering), whether it is folded, whether the user
// put it where it stands by hand and whether a gesture holds it now.
QString placeOf(const QString &part, const QWidget *w)
{
    QRect strip;
    if (w->isWindow()) {
        strip = platform::windowTitleBand(w);
    } else {
        const QVector<QRect> parts = keepClearPartsOf(w);
        if (!parts.isEmpty() && parts.first().top() == w->geometry().top() && w->parentWidget()) {
            strip = globalRect(w->parentWidget(), parts.first());
        }
    }
    const QRect rect = w->isWindow() ? w->frameGeometry() : globalRect(w, w->rect());
    // What it wants (its place and unfolded size, global), the fitting's input.
    const QRect want = platform::wantedPlace(w).rect;
    return QStringLiteral("part=%1 cls=%2 rect=%3 strip=%4 folded=%5 user=%6 held=%7 want=%8")
        .arg(part, QString::fromLatin1(w->metaObject()->className()), rectText(rect),
             strip.isEmpty() ? QStringLiteral("-") : rectText(strip))
        .arg(platform::windowFolded(w) ? 1 : 0)
        .arg(platform::windowPlacedByUser(w) ? 1 : 0)
        .arg(platform::windowHeldByGesture(w) ? 1 : 0)
        .arg(want.isNull() ? QStringLiteral("-") : rectText(want));
}

} // namespace

WidgetTrace::WidgetTrace(Sink sink, QObject *parent) : QObject(parent), sink_(std::move(sink)) {}

bool WidgetTrace::installWhenAsked()
{
    if (qEnvironmentVariable("DOVREL_DIAG_WIDGETS") != QLatin1String("1") || !qApp) {
        return false;
    }
    auto sink = [](const char *phase, const QString &detail) { tracePhase(phase, detail.toUtf8().constData()); };
    qApp->installEventFilter(new WidgetTrace(sink, qApp));
    tracePhase("widgets.trace.on");
    return true;
}

bool WidgetTrace::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::Show || type == QEvent::Hide || type == QEvent::Move || type == QEvent::Resize ||
         type == QEvent::ZOrderChange) &&
        watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        QWidget *window = widget->window();
        // A widget that moves inside a part of its window (a scrolled list,
        // an animation) changes nothing a user aims at by text; a part that
        // moves (a box dragged) does.
        const bool placeOnly = type == QEvent::Move || type == QEvent::Resize || type == QEvent::ZOrderChange;
        const bool isPart = widget->parentWidget() == window ||
                            (widget->parentWidget() && isLayer(widget->parentWidget()));
        if (window && !(placeOnly && widget != window && !isPart)) {
            // Kept only as a key: a window may be in its destructor already
            // (its parts hide as they go), and nothing of it is touched
            // unless it is still one of the application's windows then.
            pending_.insert(window);
            if (!scheduled_) {
                scheduled_ = true;
                QTimer::singleShot(kSettleMs, this, [this] { dumpPending(); });
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

void WidgetTrace::dumpPending()
{
    scheduled_ = false;
    const QSet<QWidget *> windows = pending_;
    pending_.clear();
    // Only the windows that still are: a pending one deleted meanwhile is
    // not among them (and is never touched), whatever its address held; one
    // deleted while another is written (what a dump asks may let a deletion
    // happen) is skipped.
    QVector<QPointer<QWidget>> toWrite;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (windows.contains(window)) {
            toWrite.append(window);
        }
    }
    for (const QPointer<QWidget> &window : qAsConst(toWrite)) {
        if (window && window->internalWinId() != 0) {
            dumpWindow(window);
        }
    }
    // The program's windows as the window system stacks them, lowest first.
    QList<QWidget *> shown;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->internalWinId() != 0) {
            shown.append(window);
        }
    }
    QStringList order;
    for (QWidget *window : platform::windowsFromBottom(shown)) {
        order << QString::number(static_cast<quintptr>(window->internalWinId()), 16);
    }
    sink_("widgets.stack", QStringLiteral("wins=") + order.join(QLatin1Char(',')));
}

void WidgetTrace::line(const char *phase, quintptr win, const QString &rest)
{
    QString detail = QStringLiteral("win=") + QString::number(win, 16);
    if (!rest.isEmpty()) {
        detail += QLatin1Char(' ') + rest;
    }
    sink_(phase, detail);
}

void WidgetTrace::dumpWindow(QWidget *window)
{
    const quintptr win = static_cast<quintptr>(window->internalWinId());
    if (!window->isVisible()) {
        line("widgets.hidden", win, QString());
        return;
    }
    line("widgets.begin", win,
         item(QString::fromLatin1(window->metaObject()->className()), window->frameGeometry(), window->windowTitle()));
    if (const auto *menu = qobject_cast<const QMenu *>(window)) {
        for (QAction *action : menu->actions()) {
            if (!action->isVisible() || action->isSeparator()) {
                continue;
            }
            QString kind = action->menu() ? QStringLiteral("submenu") : QStringLiteral("entry");
            if (!action->isEnabled()) {
                kind += QStringLiteral("-off");
            }
            line("widget", win, item(kind, globalRect(menu, menu->actionGeometry(action)), action->text()));
        }
    } else {
        // The parts of the window (the boxes, notes and lists of the desktop
        // layer are widgets in it), lowest first as they stack; each widget
        // names the part it is in.
        std::vector<QWidget *> parts;
        collectParts(window, window, parts);
        for (QWidget *part : parts) {
            line("widget", win,
                 item(QStringLiteral("part"), globalRect(part, part->rect()),
                      QString::fromLatin1(part->metaObject()->className()) + QLatin1Char(' ') + partId(part)));
        }
        // The places as the fittings see them, the window's own first, then
        // the windows on the desktop layer as they stack, lowest first.
        if (platform::isFittedWindow(window)) {
            line("widgets.place", win, placeOf(QStringLiteral("window"), window));
        }
        for (QWidget *part : parts) {
            if (part->parentWidget() && part->parentWidget()->property("dvDesktopLayer").toBool()) {
                line("widgets.place", win, placeOf(partId(part), part)); // a window on the desktop layer
            }
        }
        for (QWidget *child : window->findChildren<QWidget *>()) {
            if (child->window() == window && child->isVisibleTo(window)) {
                dumpWidget(win, child);
            }
        }
    }
    line("widgets.end", win, QString());
}

void WidgetTrace::dumpWidget(quintptr win, const QWidget *w)
{
    const QRect rect = globalRect(w, w->rect());
    const QWidget *part = w;
    while (part->parentWidget() && !part->parentWidget()->isWindow() && !isLayer(part->parentWidget())) {
        part = part->parentWidget();
    }
    // "kind@part": the part of the window the widget is in.
    const QString at = QLatin1Char('@') + partId(part);
    const auto item = [&at](const QString &kind, const QRect &r, const QString &text) {
        return ::item(kind + at, r, text);
    };
    const QString name = w->objectName();
    const QWidget *parent = w->parentWidget();
    if (const auto *button = qobject_cast<const QAbstractButton *>(w)) {
        QString text = button->text();
        if (text.isEmpty()) {
            text = button->toolTip().isEmpty() ? name : button->toolTip();
        }
        const QString kind = !button->isCheckable() ? QStringLiteral("button")
                             : button->isChecked()  ? QStringLiteral("check-on")
                                                    : QStringLiteral("check-off");
        line("widget", win, item(kind, rect, text));
    } else if (const auto *combo = qobject_cast<const QComboBox *>(w)) {
        line("widget", win, item(QStringLiteral("combo"), rect, combo->currentText()));
    } else if (qobject_cast<const QKeySequenceEdit *>(w)) {
        line("widget", win, item(QStringLiteral("keys"), rect, name));
    } else if (const auto *edit = qobject_cast<const QLineEdit *>(w)) {
        // The editors inside lists, number boxes and key fields are theirs.
        if (!qobject_cast<const QComboBox *>(parent) && !qobject_cast<const QAbstractSpinBox *>(parent) &&
            !qobject_cast<const QKeySequenceEdit *>(parent)) {
            line("widget", win,
                 item(edit->isReadOnly() ? QStringLiteral("field-ro") : QStringLiteral("field"), rect,
                      name.isEmpty() ? edit->placeholderText() : name));
        }
    } else if (qobject_cast<const QTextEdit *>(w) || qobject_cast<const QPlainTextEdit *>(w)) {
        line("widget", win, item(QStringLiteral("text"), rect, name));
    } else if (qobject_cast<const QAbstractSpinBox *>(w)) {
        line("widget", win, item(QStringLiteral("spin"), rect, name));
    } else if (const auto *bar = qobject_cast<const QTabBar *>(w)) {
        // The tab shown is "tab-on".
        for (int i = 0; i < bar->count(); ++i) {
            line("widget", win,
                 item(i == bar->currentIndex() ? QStringLiteral("tab-on") : QStringLiteral("tab"),
                      globalRect(bar, bar->tabRect(i)), bar->tabText(i)));
        }
    } else if (const auto *view = qobject_cast<const QAbstractItemView *>(w)) {
        const QAbstractItemModel *model = view->model();
        const int rows = model ? qMin(model->rowCount(view->rootIndex()), kRowsLimit) : 0;
        for (int row = 0; row < rows; ++row) {
            const QModelIndex index = model->index(row, 0, view->rootIndex());
            const QRect r = view->visualRect(index);
            if (!r.isEmpty() && view->viewport()->rect().intersects(r)) {
                line("widget", win, item(QStringLiteral("row"), globalRect(view->viewport(), r), index.data().toString()));
            }
        }
    } else if (const auto *label = qobject_cast<const QLabel *>(w)) {
        if (!label->text().isEmpty()) {
            line("widget", win, item(QStringLiteral("label"), rect, label->text()));
        }
    }
}
