#include "dovrel/items/verbs/ItemOpener.h"

#include "dovrel/items/verbs/OpenWithApps.h"
#include "platform/process/Process.h"
#include "platform/shell/ShellLaunch.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QUrl>

namespace {

QString tr(const char *text)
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
        return tr("没有可以打开“%1”的应用。").arg(target);
    }
    const QFileInfo info(target);
    if (info.isDir()) {
        return tr("没有可以打开文件夹的应用。");
    }
    const QString suffix = info.suffix();
    const QString kind = suffix.isEmpty() ? QMimeDatabase().mimeTypeForFile(target).name() : QLatin1Char('.') + suffix;
    return tr("没有可以打开这类文件（%1）的应用。可以用“打开方式...”选一个应用。").arg(kind);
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
        return fail(why, tr("无法启动“%1”。").arg(QString::fromStdString(run.program)));
    }
    return true;
}

} // namespace

bool openDocument(const QString &target, QString *why)
{
    if (target.isEmpty()) {
        return fail(why, tr("没有要打开的项目。"));
    }
    if (!isUrl(target) && !QFileInfo::exists(target)) {
        return fail(why, tr("“%1”已不存在，可能已被移动或删除。").arg(target));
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
        return startCommand(opener, why);
    }
    return fail(why, firstError.isEmpty() ? noApplicationText(target) : firstError);
}

bool openItemPath(const QString &path, QString *why)
{
    platform::LaunchCommand command;
    const platform::Error err = platform::buildLaunchCommand(path.toStdString(), command);
    if (err == platform::kFileNotFound) {
        return fail(why, tr("“%1”已不存在，可能已被移动或删除。").arg(path));
    }
    if (err != platform::kOk) {
        return fail(why, tr("“%1”无法读取或已损坏。").arg(path));
    }
    if (!command.document.empty()) {
        return openDocument(QString::fromStdString(command.document), why);
    }
    return startCommand(command, why);
}
