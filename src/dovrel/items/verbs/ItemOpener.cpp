#include "dovrel/items/verbs/ItemOpener.h"

#include "dovrel/core/base/ProgramThreads.h"
#include "dovrel/core/diag/DiagLog.h"
#include "dovrel/core/screens/WindowSnap.h"
#include "dovrel/core/startup/UserNotices.h"
#include "dovrel/items/verbs/OpenWithApps.h"
#include "platform/process/Process.h"
#include "platform/process/WatchedChild.h"
#include "platform/shell/ShellLaunch.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPushButton>
#include <QUrl>

#include <cstdint>
#include <memory>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

QString openerTr(const char *text)
{
    return QCoreApplication::translate("ItemOpener", text);
}

bool fail(QString *why, const QString &text)
{
    if (why) {
        *why = text;
    }
    return false;
}

bool isUrl(const QString &target)
{
    return target.contains(QLatin1String("://")) && !QUrl(target).isLocalFile();
}

bool takesUrls(const DesktopApp &app)
{
    return app.exec.contains(QLatin1String("%u")) || app.exec.contains(QLatin1String("%U"));
}

// The applications for the target, in the order they are tried.
QList<DesktopApp> candidates(const QString &target)
{
    if (!isUrl(target)) {
        return appsForFile(target);
    }
    const QString scheme = QUrl(target).scheme();
    QList<DesktopApp> apps = appsForMimeType(QStringLiteral("x-scheme-handler/") + scheme);
    // A virtual folder (the Trash, the computer, the network) shows in a
    // folder application that takes URLs.
    const bool virtualFolder = scheme == QLatin1String("trash") || scheme == QLatin1String("computer") ||
                               scheme == QLatin1String("network");
    for (const DesktopApp &app : virtualFolder ? appsForMimeType(QStringLiteral("inode/directory")) : QList<DesktopApp>()) {
        if (takesUrls(app)) {
            apps << app;
        }
    }
    return apps;
}

// What nothing can open is called by its kind.
QString noApplicationText(const QString &target)
{
    if (isUrl(target)) {
        return openerTr("没有可以打开“%1”的应用。").arg(target);
    }
    const QFileInfo info(target);
    if (info.isDir()) {
        return openerTr("没有可以打开文件夹的应用。");
    }
    const QString suffix = info.suffix();
    const QString kind = suffix.isEmpty() ? QMimeDatabase().mimeTypeForFile(target).name() : QLatin1Char('.') + suffix;
    return openerTr("没有可以打开这类文件（%1）的应用。可以用“打开方式...”选一个应用。").arg(kind);
}

bool startCommand(const platform::LaunchCommand &command, QString *why)
{
    platform::LaunchCommand run = command;
    if (run.workingDir.empty() && !run.program.empty() && run.program[0] == '/' && run.document.empty()) {
        // A shortcut without a working folder runs in its program's folder;
        // the shortcut file itself is left as the user made it.
        run.workingDir = QFileInfo(QString::fromStdString(run.program)).absolutePath().toStdString();
    }
    if (platform::startDetached(run.program, run.args, run.env, run.workingDir) != platform::kOk) {
        return fail(why, openerTr("无法启动“%1”。").arg(QString::fromStdString(run.program)));
    }
    return true;
}

// How much of what a failed opener printed goes into the log.
constexpr std::size_t kOpenerOutputLogged = 2048;

QString shownTarget(const QString &target)
{
    if (isUrl(target)) {
        return target;
    }
    const QString name = QFileInfo(target).fileName();
    return name.isEmpty() ? target : name;
}

// The opener ended without opening the target: logged once, and the user
// sees the same box as when nothing was found to open it with.
void openerFailed(const QString &program, const QString &target, const platform::WatchedExit &end)
{
    QString output = QString::fromLocal8Bit(end.output.data(), int(end.output.size())).trimmed();
    output.replace(QLatin1Char('\n'), QStringLiteral(" | "));
    diagLog(DiagCategory::DesktopItems,
            QStringLiteral("[items] opener failed program=%1 target=%2 exit=%3 signal=%4 output=%5")
                .arg(program, target)
                .arg(end.exitCode)
                .arg(end.signal)
                .arg(output.isEmpty() ? QStringLiteral("(none)") : output));
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        return;
    }
    const QString why = !isUrl(target) && !QFileInfo::exists(target)
                            ? openerTr("“%1”已不存在，可能已被移动或删除。").arg(target)
                            : noApplicationText(target);
    // The box comes later than the click that asked: it must not hold the
    // caller of this notice, so it runs without an event loop of its own.
    auto *box = new QMessageBox(QMessageBox::Warning, openerTr("打开失败"),
                                openerTr("无法打开「%1」。\n\n%2").arg(shownTarget(target), why), QMessageBox::Ok, nullptr,
                                Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box->button(QMessageBox::Ok)->setText(openerTr("确定"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    box->setObjectName(QStringLiteral("dvOpenFailure"));
    centerDialogOnCursorScreen(box);
    box->show();
}

// Wakes an opener's waiter when the program quits; the descriptor stays open
// while either side still holds it.
struct WaitStop {
    WaitStop() : fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~WaitStop()
    {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    WaitStop(const WaitStop &) = delete;
    WaitStop &operator=(const WaitStop &) = delete;
    void raise() const
    {
        const std::uint64_t one = 1;
        (void)!::write(fd, &one, sizeof one);
    }
    const int fd;
};

// The last resort, the desktop's opener, tells of a failure only through its
// exit status: a worker thread waits for it (as long as it runs: a program it
// starts in the foreground is never cut short) and hands a failure to the GUI
// thread. Quitting ends the wait, not the opener.
bool startOpener(const platform::LaunchCommand &command, const QString &target, QString *why)
{
    auto stop = std::make_shared<WaitStop>();
    if (stop->fd < 0) {
        return fail(why, openerTr("无法启动“%1”。").arg(QString::fromStdString(command.program)));
    }
    platform::WatchedChild child;
    const QString program = QString::fromStdString(command.program);
    if (platform::startWatchedChild(command.program, command.args, command.env, command.workingDir, child) !=
        platform::kOk) {
        return fail(why, openerTr("无法启动“%1”。").arg(program));
    }
    const bool waiting = dvbase::startProgramThread(
        [child, program, target, stop] {
            const platform::WatchedExit end = platform::waitWatchedChild(child, kOpenerOutputLogged, stop->fd);
            if (!end.ended || (end.exitCode == 0 && end.signal == 0)) {
                return;
            }
            QCoreApplication *app = QCoreApplication::instance();
            if (!app) {
                return;
            }
            QMetaObject::invokeMethod(
                app,
                [program, target, end] {
                    showWhenBoxesMayOpen([program, target, end] { openerFailed(program, target, end); });
                },
                Qt::QueuedConnection);
        },
        [stop] { stop->raise(); });
    if (!waiting) {
        // Quitting (or no thread): the opener runs on, unwatched.
        ::close(child.outputFd);
    }
    return true;
}

} // namespace

bool openDocument(const QString &target, QString *why)
{
    if (target.isEmpty()) {
        return fail(why, openerTr("没有要打开的项目。"));
    }
    if (!isUrl(target) && !QFileInfo::exists(target)) {
        return fail(why, openerTr("“%1”已不存在，可能已被移动或删除。").arg(target));
    }
    QString firstError;
    for (const DesktopApp &app : candidates(target)) {
        QString error;
        if (launchDesktopApp(app, {target}, &error)) {
            return true;
        }
        if (firstError.isEmpty()) {
            firstError = error;
        }
    }
    platform::LaunchCommand opener;
    opener.env = platform::launchEnvironment(platform::currentEnvironment());
    opener.document = target.toStdString();
    if (platform::desktopOpenerCommand(opener.document, opener)) {
        return startOpener(opener, target, why);
    }
    return fail(why, firstError.isEmpty() ? noApplicationText(target) : firstError);
}

QString itemGoneReason(const QString &path)
{
    return openerTr("“%1”已不存在，可能已被移动或删除。").arg(path);
}

bool openItemPath(const QString &path, QString *why)
{
    platform::LaunchCommand command;
    const platform::Error err = platform::buildLaunchCommand(path.toStdString(), command);
    if (err == platform::kFileNotFound) {
        return fail(why, itemGoneReason(path));
    }
    if (err != platform::kOk) {
        return fail(why, openerTr("“%1”无法读取或已损坏。").arg(path));
    }
    if (!command.document.empty()) {
        return openDocument(QString::fromStdString(command.document), why);
    }
    return startCommand(command, why);
}
