/*
 * Finds the service program beside the running one, starts it elevated and turns the outcome into
 * a yes or no with an error text. Installing and uninstalling take the same path: locate the file,
 * run it through the replaceable launcher, then check the start error before the exit code, which
 * means something only when the start succeeded. The launcher and the folder are plain globals
 * without a lock, so set them before an install or uninstall begins.
 */
#include "dovrel/core/service/ServiceInstaller.h"

#include "dovrel/core/base/TextUtil.h"
#include "dovrel/core/shell/ShellIntegration.h"
#include "dovrel/core/service/ServiceClient.h"
#include "platform/process/Elevation.h"
#include "platform/process/Process.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

constexpr int kInstallerWaitMs = 60000;

ElevatedLauncher g_launcher = &platform::runElevated;
QString g_programFolder;

QString tr(const char *text)
{
    return QCoreApplication::translate("ServiceInstaller", text);
}

// Runs the service program elevated with `args`. kOk with the exit code
// (all bits set when none could be read), else the start's failure.
platform::Error runServiceProgram(const QString &program, const std::vector<std::string> &args,
                                  std::uint32_t &exitCode)
{
    // Starts negative so that a launcher which leaves the code unset is not taken for exit code 0.
    int code = -1;
    const platform::Error err = g_launcher(wideToUtf8(program), args, kInstallerWaitMs, code);
    // A code of -1 becomes 4294967295, which is not 0, so the callers report it as a failed run.
    exitCode = code < 0 ? 0xFFFFFFFFu : std::uint32_t(code);
    return err;
}

QString exitFailure(const char *prefix, std::uint32_t code)
{
    return tr(prefix) + win32ErrorText(code) + QStringLiteral("（err=%1）").arg(code);
}

} // namespace

QString serviceExePath()
{
    QString folder = g_programFolder;
    if (folder.isEmpty()) {
        const QString own = exePath();
        // "/opt/app/prog" has its last slash at 8, which gives the folder "/opt/app"; a path
        // without a slash gives no folder and so an empty result.
        const int cut = own.lastIndexOf(QLatin1Char('/'));
        if (cut < 0) {
            return QString();
        }
        folder = own.left(cut);
    }
    return folder + QLatin1Char('/') + QString::fromStdString(platform::programFileName(platform::Program::Service));
}

bool installService(QString *error)
{
    const QString program = serviceExePath();
    if (program.isEmpty() || !QFileInfo::exists(program)) {
        setErrorText(error, tr("找不到 %1，请确认它和主程序在同一目录").arg(program));
        return false;
    }
    std::uint32_t exitCode = 0;
    const platform::Error err = runServiceProgram(program, {"install", "--client", wideToUtf8(exePath())}, exitCode);
    if (err != platform::kOk) {
        // A cancelled start gets its own wording, without a system error text, as the user made
        // that choice.
        setErrorText(error, err == platform::kCancelled ? tr("已取消（需要管理员权限才能安装服务）")
                                                    : tr("启动安装程序失败：") + win32ErrorText(err));
        return false;
    }
    if (exitCode != 0) {
        setErrorText(error, exitFailure("安装失败：", exitCode));
        return false;
    }
    return true;
}

bool uninstallService(QString *error)
{
    const QString program = serviceExePath();
    if (program.isEmpty() || !QFileInfo::exists(program)) {
        setErrorText(error, tr("找不到 %1").arg(program));
        return false;
    }
    std::uint32_t exitCode = 0;
    const platform::Error err = runServiceProgram(program, {"uninstall"}, exitCode);
    if (err != platform::kOk) {
        setErrorText(error, err == platform::kCancelled ? tr("已取消") : tr("启动卸载程序失败：") + win32ErrorText(err));
        return false;
    }
    if (exitCode != 0) {
        setErrorText(error, exitFailure("卸载失败：", exitCode));
        return false;
    }
    return true;
}

void setElevatedLauncher(ElevatedLauncher launcher)
{
    g_launcher = launcher ? launcher : &platform::runElevated;
}

void setServiceProgramFolder(const QString &folder)
{
    g_programFolder = folder;
}
