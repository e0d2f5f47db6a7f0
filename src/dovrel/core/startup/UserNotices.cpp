#include "dovrel/core/startup/UserNotices.h"

#include "dovrel/core/diag/DiagLog.h"
#include "dovrel/core/diag/StartupTrace.h"
#include "dovrel/core/shell/ShellIntegration.h"

#include <QApplication>
#include <QMessageBox>
#include <QSet>
#include <QThread>
#include <QStringList>
#include <QTimer>

namespace {

enum class NoticeMode { ShowNow, Hold, LogOnly };

NoticeMode g_mode = NoticeMode::ShowNow;
QStringList g_held;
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

// A box that returns at once; it deletes itself when closed.
void openBox(const QString &text)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        return;
    }
    auto *box = new QMessageBox(QMessageBox::Warning, productDisplayName(), text, QMessageBox::Ok);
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
    if (g_held.isEmpty()) {
        return;
    }
    const QString text = g_held.join(QStringLiteral("\n\n"));
    g_held.clear();
    tracePhase("user-notices.shown");
    openBox(text);
}

void beginSessionEndNotices()
{
    g_mode = NoticeMode::LogOnly;
    g_held.clear();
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
