/*
 * Turns a path into a command and starts it detached. buildLaunchCommand first fills in the
 * child's environment, because the later program searches take PATH from that copy; it then
 * unwraps launchers and Windows links through readShortcut, or looks at the path itself. What
 * cannot run by itself goes to the desktop's opener, with the document recorded beside the
 * command. launchPath starts the result and turns an empty program into an error.
 */
#include "platform/shell/ShellLaunch.h"

#include "platform/fs/Paths.h"
#include "platform/shell/ShellLink.h"

#include <sys/stat.h>

namespace platform {

namespace {

const char *const kElectronRunAsNode = "ELECTRON_RUN_AS_NODE";

// Follows symbolic links and accepts any of the three execute bits, so true does not prove that
// this user may run the file. Folders carry execute bits too, hence the regular-file test.
bool isExecutableFile(const std::string &path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

bool targetExists(const std::string &path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// With no opener, out.program ends up empty while out.document stays set; launchPath tests for
// that.
void openWithOpener(const std::string &target, LaunchCommand &out)
{
    out.document = target;
    desktopOpenerCommand(target, out);
}

} // namespace

std::string findProgram(const std::string &name, const Environment &env)
{
    if (name.empty()) {
        return std::string();
    }
    if (name.find('/') != std::string::npos) {
        return isExecutableFile(name) ? name : std::string();
    }
    const auto it = env.find("PATH");
    const std::string all = it != env.end() ? it->second : std::string("/usr/local/bin:/usr/bin:/bin");
    std::size_t start = 0;
    // The <= gives a PATH of "/a:" a last round at start 2, whose empty entry is skipped; start
    // then becomes 3 and the loop ends.
    while (start <= all.size()) {
        std::size_t end = all.find(':', start);
        if (end == std::string::npos) {
            end = all.size();
        }
        const std::string dir = all.substr(start, end - start);
        // Skipping empty and relative entries keeps the result independent of the current folder.
        if (!dir.empty() && isAbsolutePath(dir)) {
            const std::string candidate = joinPath(dir, name);
            if (isExecutableFile(candidate)) {
                return candidate;
            }
        }
        start = end + 1;
    }
    return std::string();
}

bool desktopOpenerCommand(const std::string &target, LaunchCommand &out)
{
    const std::string xdgOpen = findProgram("xdg-open", out.env);
    if (!xdgOpen.empty()) {
        out.program = xdgOpen;
        out.args = {target};
        return true;
    }
    const std::string gio = findProgram("gio", out.env);
    if (!gio.empty()) {
        out.program = gio;
        out.args = {"open", target};
        return true;
    }
    out.program.clear();
    out.args.clear();
    return false;
}

Environment launchEnvironment(const Environment &base)
{
    Environment env = base;
    const auto it = env.find(kElectronRunAsNode);
    if (it != env.end() && !it->second.empty()) {
        env.erase(it);
    }
    return env;
}

Error buildLaunchCommand(const std::string &path, LaunchCommand &out)
{
    out = LaunchCommand();
    if (path.empty()) {
        return kInvalidParameter;
    }
    out.env = launchEnvironment(currentEnvironment());
    const ShortcutKind kind = shortcutKindOf(path);
    if (kind == ShortcutKind::DesktopEntry || kind == ShortcutKind::WindowsLink) {
        ShortcutInfo info;
        const Error err = readShortcut(path, info);
        if (err != kOk) {
            return err;
        }
        const bool url = info.target.find("://") != std::string::npos;
        if (kind == ShortcutKind::WindowsLink && !url && (!isAbsolutePath(info.target) || !targetExists(info.target))) {
            return kFileNotFound; // a target on a Windows drive is not here
        }
        // An executable target runs directly and a launcher's bare name is looked up on PATH. A
        // URL or an absolute path to a non-executable goes to the opener, without the shortcut's
        // arguments and working folder.
        if (!url && isExecutableFile(info.target)) {
            out.program = info.target;
        } else if (!url && kind == ShortcutKind::DesktopEntry && !isAbsolutePath(info.target)) {
            // A program found on PATH; a missing one fails at its start.
            const std::string found = findProgram(info.target, out.env);
            out.program = found.empty() ? info.target : found;
        } else {
            openWithOpener(info.target, out);
            return kOk;
        }
        out.args = splitCommandLine(info.arguments);
        out.workingDir = info.workingDir;
        return kOk;
    }
    // A symbolic link gets here too; stat follows it, so a dangling one gives kFileNotFound.
    if (!targetExists(path)) {
        return kFileNotFound;
    }
    if (isExecutableFile(path)) {
        out.program = path;
        out.workingDir = parentPath(path);
        return kOk;
    }
    openWithOpener(path, out);
    return kOk;
}

Error launchPath(const std::string &path)
{
    LaunchCommand command;
    const Error err = buildLaunchCommand(path, command);
    if (err != kOk) {
        return err;
    }
    if (command.program.empty()) {
        return kNoAssociation;
    }
    return startDetached(command.program, command.args, command.env, command.workingDir);
}

} // namespace platform
