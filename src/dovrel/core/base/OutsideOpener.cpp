/*
 * Starts other programs for addresses and for commands, each launch ending in
 * platform::startDetached. openOutside sends listed schemes through QDesktopServices, whose
 * installed handler leads back to launchOutside, and gives other schemes to launchOutside
 * directly. installOutsideOpener has to run first, or the toolkit uses its own opener for the
 * listed ones.
 */
#include "dovrel/core/base/OutsideOpener.h"

#include "platform/process/Process.h"
#include "platform/shell/ShellLaunch.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>

#include <string>
#include <vector>

namespace {

std::string encoded(const QString &text)
{
    return QFile::encodeName(text).toStdString();
}

} // namespace

void OutsideOpener::open(const QUrl &url)
{
    launchOutside(url);
}

QStringList outsideOpenerSchemes()
{
    return {QStringLiteral("file"), QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("ftp"),
            QStringLiteral("mailto")};
}

void installOutsideOpener()
{
    static OutsideOpener *opener = nullptr;
    // A repeated call changes nothing, so it does not displace a handler set since.
    if (opener) {
        return;
    }
    opener = new OutsideOpener(QCoreApplication::instance());
    for (const QString &scheme : outsideOpenerSchemes()) {
        QDesktopServices::setUrlHandler(scheme, opener, "open");
    }
}

bool openOutside(const QUrl &url)
{
    if (!url.isValid()) {
        return false;
    }
    if (outsideOpenerSchemes().contains(url.scheme().toLower())) {
        return QDesktopServices::openUrl(url);
    }
    return launchOutside(url);
}

bool launchOutside(const QUrl &url)
{
    if (!url.isValid()) {
        return false;
    }
    const std::string target = url.isLocalFile() ? encoded(url.toLocalFile())
                                                  : url.toString(QUrl::FullyEncoded).toStdString();
    platform::LaunchCommand command;
    command.env = platform::launchEnvironment(platform::currentEnvironment());
    if (target.empty() || !platform::desktopOpenerCommand(target, command)) {
        return false;
    }
    return platform::startDetached(command.program, command.args, command.env) == platform::kOk;
}

bool startOutside(const QString &program, const QStringList &arguments, const QString &workingDir)
{
    std::vector<std::string> args;
    args.reserve(std::size_t(arguments.size()));
    for (const QString &arg : arguments) {
        args.push_back(arg.toLocal8Bit().toStdString());
    }
    // The environment is passed on as it is, whereas launchOutside first puts it through
    // launchEnvironment.
    return platform::startDetached(encoded(program), args, platform::currentEnvironment(), encoded(workingDir)) ==
           platform::kOk;
}
