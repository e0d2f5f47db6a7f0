#include "dovrel/core/startup/UserNotices.h"

#include "dovrel/core/diag/DiagLog.h"
#include "dovrel/core/diag/StartupTrace.h"
#include "dovrel/core/shell/ShellIntegration.h"

#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QThread>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

enum class NoticeMode { ShowNow, Hold, LogOnly };

NoticeMode g_mode = NoticeMode::ShowNow;
QStringList g_held;
// Boxes of their own kept during the start, run once it is ready.
std::vector<std::function<void()>> g_heldBoxes;
QSet<QString> g_told;
// Counts the session ends begun: a cancellable one ends only when it is
// still the last one.
int g_sessionEnds = 0;

// Notices told before the diagnostics log started (a store set aside at the
// very start of the process), logged as soon as it runs.
QStringList g_unlogged;

void logEarlierNotices()
{
    if (diagDir().isEmpty()) {
        return;
    }
    for (const QString &line : qAsConst(g_unlogged)) {
        diagLog(DiagCategory::App, QStringLiteral("[notice] ") + line);
    }
    g_unlogged.clear();
}

void logNotice(const QString &text)
{
    QString line = text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (diagDir().isEmpty()) {
        g_unlogged.append(line);
        return;
    }
    logEarlierNotices();
    diagLog(DiagCategory::App, QStringLiteral("[notice] ") + line);
}

const QScreen *screenUnderCursor()
{
    const QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    return screen ? screen : QGuiApplication::primaryScreen();
}

// A message box wraps its text once it would be wider than half the screen
// or 500 pixels, its icon and margins included; it never grows past 1000
// pixels, nor past a screen of up to 1024.
int boxSoftLimit()
{
    const QScreen *screen = screenUnderCursor();
    return screen ? std::min(screen->availableGeometry().width() / 2, 500) : 500;
}

int boxHardLimit()
{
    const QScreen *screen = screenUnderCursor();
    const int width = screen ? screen->availableGeometry().width() : 1920;
    return width <= 1024 ? width : std::min(width - 480, 1000);
}

// About how wide a line of text may be before the box wraps it.
int boxLineWidth()
{
    return std::max(boxSoftLimit() - 110, 100);
}

const QRegularExpression &pathPattern()
{
    static const QRegularExpression path(QStringLiteral("(?<![A-Za-z0-9_.~-])/[^\\s，。；、：）”」]+"));
    return path;
}

// The text as the box shows it: a file path on a line that the box would wrap
// starts a line of its own, so the wrap falls before it or after it and the
// path is never cut at one of its slashes. The text logged is the one told.
QString withPathsOnTheirOwnLines(const QString &text, const QFontMetrics &metrics)
{
    const int room = boxLineWidth();
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        if (metrics.horizontalAdvance(line) <= room) {
            continue;
        }
        QRegularExpressionMatchIterator it = pathPattern().globalMatch(line);
        QList<int> starts;
        while (it.hasNext()) {
            starts.prepend(it.next().capturedStart());
        }
        for (int at : qAsConst(starts)) {
            int cut = at;
            while (cut > 0 && line.at(cut - 1) == QLatin1Char(' ')) {
                --cut;
            }
            if (cut > 0) {
                line.replace(cut, at - cut, QStringLiteral("\n"));
            }
        }
    }
    return lines.join(QLatin1Char('\n'));
}

// How wide the longest path of the text is with what follows it without a
// break (a comma or full stop); 0 without a path.
int widestPath(const QString &text, const QFontMetrics &metrics)
{
    int widest = 0;
    QRegularExpressionMatchIterator it = pathPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const int end = match.capturedEnd();
        const bool punctuation = end < text.size() && !text.at(end).isSpace();
        widest = std::max(widest, metrics.horizontalAdvance(text.mid(match.capturedStart(),
                                                                     match.capturedLength() + (punctuation ? 1 : 0))));
    }
    return widest;
}

// The least width of the box's text that keeps a path longer than a wrapped
// line whole (0 when nothing is needed): as wide as the widest line where the
// box may grow that far, else wide enough for the path and surely wrapped.
// A label given a least width no longer measures its text itself, so the
// value never falls short of what the text needs. (A path wider than the box
// may ever be still wraps.)
int labelWidthForPaths(const QString &shown, const QFontMetrics &metrics)
{
    // A little more than measured: a box may scale its font when it shows.
    const auto padded = [](int width) { return width + width / 8; };
    const int path = padded(widestPath(shown, metrics));
    if (path <= boxLineWidth()) {
        return 0; // a line of its own holds it
    }
    int widestLine = 0;
    for (const QString &line : shown.split(QLatin1Char('\n'))) {
        widestLine = std::max(widestLine, metrics.horizontalAdvance(line));
    }
    const int most = boxHardLimit() - 120;
    if (padded(widestLine) <= most) {
        return padded(widestLine);
    }
    return std::min(std::max(path, boxSoftLimit()), most);
}

// A box that returns at once; it deletes itself when closed.
void openBox(const QString &text)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        return;
    }
    auto *box = new QMessageBox(QMessageBox::Warning, productDisplayName(), text, QMessageBox::Ok);
    const QFontMetrics metrics(box->font());
    const QString shown = withPathsOnTheirOwnLines(text, metrics);
    box->setText(shown);
    auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    const int width = labelWidthForPaths(shown, metrics);
    if (label && width > 0) {
        label->setMinimumWidth(width);
    }
    // Our own text for the button: the toolkit's translations may be missing.
    box->button(QMessageBox::Ok)->setText(QCoreApplication::translate("UserNotices", "确定"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // It appears on its own: the window the user types into keeps the focus.
    box->setAttribute(Qt::WA_ShowWithoutActivating);
    box->setModal(false);
    box->setObjectName(QStringLiteral("dvUserNotice"));
    box->show();
}

// Records the text; false when it was told before.
bool firstTime(const QString &text)
{
    if (g_told.contains(text)) {
        return false;
    }
    g_told.insert(text);
    logNotice(text);
    return true;
}

} // namespace

void holdUserNoticesForStartup()
{
    g_mode = NoticeMode::Hold;
}

void showHeldUserNotices()
{
    if (g_mode != NoticeMode::Hold) {
        return;
    }
    g_mode = NoticeMode::ShowNow;
    logEarlierNotices();
    // Each kept box runs from the event loop, not inside this call: one
    // that waits for the user holds nothing else.
    std::vector<std::function<void()>> boxes;
    boxes.swap(g_heldBoxes);
    if (QCoreApplication *app = QCoreApplication::instance()) {
        for (std::function<void()> &show : boxes) {
            QTimer::singleShot(0, app, std::move(show));
        }
    }
    if (g_held.isEmpty()) {
        return;
    }
    const QString text = g_held.join(QStringLiteral("\n\n"));
    g_held.clear();
    tracePhase("user-notices.shown");
    openBox(text);
}

void showWhenBoxesMayOpen(std::function<void()> show)
{
    if (!show) {
        return;
    }
    switch (g_mode) {
    case NoticeMode::ShowNow:
        show();
        return;
    case NoticeMode::Hold:
        tracePhase("user-box.kept-for-ready");
        g_heldBoxes.push_back(std::move(show));
        return;
    case NoticeMode::LogOnly:
        return;
    }
}

int heldBoxCount()
{
    return int(g_heldBoxes.size());
}

void beginSessionEndNotices()
{
    g_mode = NoticeMode::LogOnly;
    g_held.clear();
    g_heldBoxes.clear();
    ++g_sessionEnds;
}

void beginCancellableSessionEndNotices(int graceMs)
{
    beginSessionEndNotices();
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        return;
    }
    const int thisEnd = g_sessionEnds;
    QTimer::singleShot(graceMs, app, [thisEnd] {
        if (g_sessionEnds != thisEnd || g_mode != NoticeMode::LogOnly) {
            return;
        }
        g_mode = NoticeMode::ShowNow;
        diagLog(DiagCategory::App, QStringLiteral("[notice] the session went on: notices are shown again"));
    });
}

bool deferUserNotice(const QString &text)
{
    if (g_mode == NoticeMode::ShowNow) {
        return false;
    }
    if (firstTime(text) && g_mode == NoticeMode::Hold) {
        g_held.append(text);
    }
    return true;
}

void tellUser(const QString &text)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        QMetaObject::invokeMethod(app, [text] { tellUser(text); }, Qt::QueuedConnection);
        return;
    }
    if (deferUserNotice(text) || !firstTime(text)) {
        return;
    }
    openBox(text);
}

int heldUserNoticeCount()
{
    return g_held.size();
}

void resetUserNoticesForTest()
{
    g_mode = NoticeMode::ShowNow;
    g_held.clear();
    g_heldBoxes.clear();
    g_told.clear();
    g_unlogged.clear();
    ++g_sessionEnds; // a pending cancellable session end no longer applies
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        return;
    }
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMessageBox *>(w) && w->objectName() == QLatin1String("dvUserNotice")) {
            delete w;
        }
    }
}
