#include "dovrel/core/diag/WidgetTrace.h"

#include "dovrel/core/diag/StartupTrace.h"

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
#include <QTabBar>
#include <QTextEdit>
#include <QTimer>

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

QString item(const QString &kind, const QRect &rect, const QString &text)
{
    return kind + QLatin1Char(' ') + rectText(rect) + QLatin1Char(' ') + shortText(text);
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
    if ((type == QEvent::Show || type == QEvent::Hide || type == QEvent::Move || type == QEvent::Resize) &&
        watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        QWidget *window = widget->window();
        // A widget that moves inside its window (a scrolled list, an
        // animation) changes nothing a user aims at by text.
        const bool placeOnly = type == QEvent::Move || type == QEvent::Resize;
        if (window && !(placeOnly && widget != window)) {
            if (!pending_.contains(window)) {
                pending_.insert(window);
                connect(window, &QObject::destroyed, this, [this, window] { pending_.remove(window); });
            }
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
    for (QWidget *window : windows) {
        disconnect(window, &QObject::destroyed, this, nullptr);
        if (window->internalWinId() != 0) {
            dumpWindow(window);
        }
    }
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
        for (int i = 0; i < bar->count(); ++i) {
            line("widget", win, item(QStringLiteral("tab"), globalRect(bar, bar->tabRect(i)), bar->tabText(i)));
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
