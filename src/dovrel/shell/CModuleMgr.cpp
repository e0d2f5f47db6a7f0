/*
 * Keeps the toolbox's tabs and tools in Modules.json and starts the tools. Load replaces the tabs
 * and version in memory from the file, and Save writes them back. Launch turns one stored entry
 * into a web address to open, a plain process, or an elevated process started from a separate
 * thread; ResolvePath and toolArguments translate the stored text for it. The tool folder is
 * looked up once and cached for the whole process. AutoStartTools works on whatever tabs hold, so
 * Load has to run before it.
 */
#include "dovrel/shell/CModuleMgr.h"

#include "dovrel/core/base/ProgramThreads.h"
#include "dovrel/core/base/DropUtil.h"
#include "dovrel/core/base/ChosenFile.h"
#include "dovrel/core/base/FileUtil.h"
#include "dovrel/core/data/DataRoot.h"
#include "dovrel/core/diag/DiagLog.h"
#include "dovrel/core/startup/UserNotices.h"
#include "platform/fs/OwnFile.h"
#include "platform/process/Elevation.h"
#include "platform/process/Process.h"
#include "dovrel/core/base/OutsideOpener.h"
#include "platform/gui/NestedLoop.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>


namespace {

// The largest tool file read: far more tools than anyone keeps.
constexpr std::size_t kMaxToolFileBytes = 16u * 1024u * 1024u;

using nlohmann::json;

// Empty means not looked up yet, so a lookup that yields nothing is repeated at the next call.
QString g_modulesDir;
// Takes the place of the platform's elevated start when set. It is read on the launch thread, so
// it must be set before a launch begins.
CModuleMgr::ElevatedStarter g_elevatedStarter;

QString moduleTr(const char *text)
{
    return QCoreApplication::translate("CModuleMgr", text);
}

void showToolboxWarning(const QString &text)
{
    platform::box::warning(nullptr, moduleTr("工具箱"), text);
}

// A member read with its type checked; a missing member keeps the default.
struct ModuleTypeError {};

// A member that is present but null is a wrong type, not a missing one, and throws.
std::string readText(const json &object, const char *name)
{
    const auto it = object.find(name);
    if (it == object.end()) {
        return std::string();
    }
    if (!it->is_string()) {
        throw ModuleTypeError();
    }
    return it->get<std::string>();
}

// Strict like readText: 1 or "true" in place of a JSON boolean throws.
bool readFlag(const json &object, const char *name)
{
    const auto it = object.find(name);
    if (it == object.end()) {
        return false;
    }
    if (!it->is_boolean()) {
        throw ModuleTypeError();
    }
    return it->get<bool>();
}

// A throw from here reaches Load and discards every tab, not just this tool. Members not named
// here are ignored, and the next Save drops them from the file.
ModuleTool readTool(const json &object)
{
    if (!object.is_object()) {
        throw ModuleTypeError();
    }
    ModuleTool tool;
    tool.name = readText(object, "name");
    tool.path = readText(object, "path");
    tool.icon = readText(object, "icon");
    tool.admin = readFlag(object, "admin");
    tool.param = readText(object, "param");
    tool.version = readText(object, "version");
    tool.new_days = readText(object, "new_days");
    tool.start_folder = readText(object, "start_folder");
    tool.id = readText(object, "id");
    tool.tips = readText(object, "tips");
    tool.auto_start = readFlag(object, "auto_start");
    return tool;
}

// A brace list made up only of pairs that begin with a string becomes a JSON object; one entry of
// another shape would turn the whole result into an array. Each member needs its counterpart in
// readTool to survive a round trip.
json writeTool(const ModuleTool &tool)
{
    // nlohmann's object keeps its members in ascending byte order of their names.
    return json{{"name", tool.name},     {"path", tool.path},       {"icon", tool.icon},
                {"admin", tool.admin},   {"param", tool.param},     {"version", tool.version},
                {"new_days", tool.new_days}, {"start_folder", tool.start_folder}, {"id", tool.id},
                {"tips", tool.tips},     {"auto_start", tool.auto_start}};
}

// The earlier place of the tool file, moved into the tool folder once.
void adoptEarlierToolFile(const QString &modulesDir)
{
    const QString earlier = userDataDir() + QStringLiteral("/Modules.json");
    const QString target = modulesDir + QStringLiteral("/Modules.json");
    // A file already in the tool folder wins, and the earlier one is then left where it is. A
    // failed move is only logged, so it is tried again when the folder is next looked up, usually
    // in the next run.
    if (QFileInfo::exists(earlier) && !QFileInfo::exists(target)) {
        if (!QFile::rename(earlier, target)) {
            diagLog(DiagCategory::App, QStringLiteral("[modules] could not move %1 to %2").arg(earlier, target));
        }
    }
}

// Expects backslashes already turned into slashes. "//server/share" and "C:/Tools" count as
// absolute, while "/opt/x" does not: ResolvePath decides that case by looking at the disk.
bool textIsAbsolute(const QString &path)
{
    if (path.startsWith(QStringLiteral("//"))) {
        return true;
    }
    return path.size() >= 2 && path.at(1) == QLatin1Char(':') && path.at(0).isLetter();
}

} // namespace

// A new member has to be added here as well as in readTool and writeTool, or two tools differing
// only in it compare equal.
bool ModuleTool::operator==(const ModuleTool &o) const
{
    return name == o.name && path == o.path && icon == o.icon && admin == o.admin && param == o.param &&
           version == o.version && new_days == o.new_days && start_folder == o.start_folder && id == o.id &&
           tips == o.tips && auto_start == o.auto_start;
}

CModuleMgr &CModuleMgr::Instance()
{
    static CModuleMgr instance;
    return instance;
}

QString CModuleMgr::ModulesDir()
{
    if (g_modulesDir.isEmpty()) {
        g_modulesDir = migratedUserSubdir(QStringLiteral("Modules"), QStringLiteral(".migrated_modules"));
        // Done within the first lookup, so Load and Save, which both get their path through here,
        // already find the file in its new place.
        adoptEarlierToolFile(g_modulesDir);
    }
    return g_modulesDir;
}

QString CModuleMgr::ModulesJsonPath()
{
    const QString dir = ModulesDir();
    // Without this test the path would become "/Modules.json", a file at the root of the disk.
    if (dir.isEmpty()) {
        return QString();
    }
    return QDir::cleanPath(dir + QStringLiteral("/Modules.json"));
}

void CModuleMgr::resetModulesDirForTest()
{
    // The next ModulesDir call repeats the folder lookup and the move of the earlier file.
    g_modulesDir.clear();
}

void CModuleMgr::setElevatedStarterForTest(ElevatedStarter starter)
{
    g_elevatedStarter = std::move(starter);
}

void CModuleMgr::Load()
{
    // Cleared ahead of every early return, so a file that is missing or refused leaves an empty
    // toolbox rather than the previous tools.
    tabs.clear();
    version.clear();
    const QString path = ModulesJsonPath();
    std::string text;
    if (path.isEmpty()) {
        return;
    }
    // The tools here are started, some at every start: only a file of this
    // user's own counts (the data folder may be one others can write).
    struct stat st {};
    const platform::Error read = platform::readOwnFile(QFile::encodeName(path).toStdString(), text,
                                                       kMaxToolFileBytes, &st);
    if (read != platform::kOk) {
        // The structure starts zeroed, so a mode of 0 means no file status was obtained. Only a
        // file of another owner or one that is not regular is logged; other read failures pass
        // silently.
        if (st.st_mode != 0 && (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid())) {
            diagLog(DiagCategory::App,
                    QStringLiteral("[modules] %1 is no file of this user's: no tool is loaded from it").arg(path));
        }
        return;
    }
    try {
        // Strict JSON; a UTF-8 byte-order mark at the start is skipped by the parser.
        const json root = json::parse(text);
        if (!root.is_object()) {
            return;
        }
        // Read before the tabs, and the handlers below clear only the tabs, so the version
        // survives a bad tool further down.
        version = readText(root, "version");
        const auto tabList = root.find("tabs");
        if (tabList == root.end() || !tabList->is_array()) {
            return;
        }
        // Built aside and moved into tabs only after every element has passed. A single "admin": 1
        // therefore loads no tools at all instead of half of them.
        std::vector<ModuleTab> loaded;
        for (const json &element : *tabList) {
            if (!element.is_object()) {
                throw ModuleTypeError();
            }
            ModuleTab tab;
            tab.name = readText(element, "name");
            tab.id = readText(element, "id");
            const auto toolList = element.find("tools");
            // A missing list, or one that is not an array, just gives a tab without tools; only
            // wrong types inside the list throw.
            if (toolList != element.end() && toolList->is_array()) {
                for (const json &toolElement : *toolList) {
                    tab.tools.push_back(readTool(toolElement));
                }
            }
            loaded.push_back(std::move(tab));
        }
        tabs = std::move(loaded);
    } catch (const ModuleTypeError &) {
        tabs.clear();
        diagLog(DiagCategory::App, QStringLiteral("[modules] %1: a member has the wrong type").arg(path));
    } catch (const json::exception &e) {
        tabs.clear();
        diagLog(DiagCategory::App,
                QStringLiteral("[modules] %1: not readable JSON: %2").arg(path, QString::fromUtf8(e.what())));
    }
}

bool CModuleMgr::Save() const
{
    const QString path = ModulesJsonPath();
    if (path.isEmpty()) {
        return false;
    }
    std::string text;
    try {
        json tabList = json::array();
        for (const ModuleTab &tab : tabs) {
            json tools = json::array();
            for (const ModuleTool &tool : tab.tools) {
                tools.push_back(writeTool(tool));
            }
            tabList.push_back(json{{"name", tab.name}, {"id", tab.id}, {"tools", std::move(tools)}});
        }
        const json root{{"version", version}, {"tabs", std::move(tabList)}};
        // One tab per level, ": " after names, UTF-8 kept as it is, no final line feed.
        text = root.dump(1, '\t', false, json::error_handler_t::strict);
    } catch (const json::exception &e) {
        // Strict dumping throws on text that is not valid UTF-8. Nothing has been written by then,
        // so the file on disk is unchanged.
        diagLog(DiagCategory::App, QStringLiteral("[modules] not saved: %1").arg(QString::fromUtf8(e.what())));
        return false;
    }
    // The temporary file is flushed, renamed over the tool file and the folder
    // flushed; a failed write leaves no temporary file and the old file intact.
    return atomicWriteFile(path.toStdString(), text);
}

// Tries three readings in order: drive or network path, name inside the tool folder, absolute path
// on this system. "\Foo\a.exe" becomes "/Foo/a.exe", loses its slash and ends as Foo/a.exe in the
// tool folder. "/usr/bin/x" stays as it is only if the tool folder has no usr/bin/x and the file
// itself exists.
QString CModuleMgr::ResolvePath(const std::string &stored)
{
    QString path = QString::fromUtf8(stored.data(), int(stored.size())).trimmed();
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (textIsAbsolute(path)) {
        return QDir::cleanPath(path);
    }
    QString relative = path;
    while (relative.startsWith(QLatin1Char('/'))) {
        relative.remove(0, 1);
    }
    // Otherwise an empty start_folder would resolve to the tool folder itself, and Launch would
    // never fall back on the program's own folder.
    if (relative.isEmpty()) {
        return QString();
    }
    const QString inModules = QDir::cleanPath(ModulesDir() + QLatin1Char('/') + relative);
    // A program or folder picked in a dialog is stored as its absolute path:
    // when the text names nothing in the tool folder but something on disk, it
    // is that absolute path.
    if (path.startsWith(QLatin1Char('/')) && !QFileInfo::exists(inModules) && QFileInfo::exists(path)) {
        return QDir::cleanPath(path);
    }
    return inModules;
}

// Quotes one argument by the Windows command-line rules, where backslashes are special only in
// front of a double quote. They are therefore counted and written out once the next character is
// known.
QString quoteProcessArgument(const QString &argument)
{
    if (!argument.isEmpty() && !argument.contains(QLatin1Char(' ')) && !argument.contains(QLatin1Char('\t')) &&
        !argument.contains(QLatin1Char('"'))) {
        // Backslashes alone need no quoting, so C:\a\b passes unchanged; an empty argument must be
        // quoted or it would vanish from the command line.
        return argument;
    }
    QString out(QLatin1Char('"'));
    int backslashes = 0;
    for (const QChar c : argument) {
        if (c == QLatin1Char('\\')) {
            ++backslashes;
            continue;
        }
        if (c == QLatin1Char('"')) {
            // Each pending backslash is doubled and one more escapes the quote: one backslash
            // before a quote becomes three, then the quote.
            out += QString(backslashes * 2 + 1, QLatin1Char('\\'));
        } else {
            out += QString(backslashes, QLatin1Char('\\'));
        }
        backslashes = 0;
        out += c;
    }
    out += QString(backslashes * 2, QLatin1Char('\\'));
    out += QLatin1Char('"');
    return out;
}

QStringList CModuleMgr::toolArguments(const std::string &param)
{
    const QString text = QString::fromUtf8(param.data(), int(param.size())).trimmed();
    if (text.isEmpty()) {
        // Passed only when the tool has no parameters of its own; a stored text replaces it and is
        // not added to it.
        return {QStringLiteral("/startbymain")};
    }
    // Blanks separate, double quotes group, three double quotes give one literal quote.
    return QProcess::splitCommand(text);
}

// Has to be asked before ResolvePath, which would turn a web address into a name inside the tool
// folder.
bool CModuleMgr::isWebAddress(const std::string &path)
{
    const QString text = QString::fromUtf8(path.data(), int(path.size())).trimmed();
    return isHttpUrl(QUrl(text, QUrl::TolerantMode));
}

namespace {

std::vector<std::string> toStdList(const QStringList &list)
{
    std::vector<std::string> out;
    out.reserve(size_t(list.size()));
    for (const QString &item : list) {
        out.push_back(item.toStdString());
    }
    return out;
}

QString elevatedFailureText(const QString &program, platform::Error error)
{
    return moduleTr("启动工具失败：\n%1").arg(QDir::toNativeSeparators(program)) + QLatin1Char('\n') +
           QStringLiteral("(%1) %2").arg(error).arg(fileErrorReason(error));
}

} // namespace

// Runs on the thread that Launch starts, so it must not touch widgets. The error is set on success
// as well as on failure, which lets the caller tell a dismissed prompt from other failures.
bool CModuleMgr::LaunchElevated(const QString &program, const QStringList &args, const QString &folder,
                                platform::Error &error)
{
    const std::vector<std::string> argList = toStdList(args);
    const std::string file = QDir::toNativeSeparators(program).toStdString();
    const std::string dir = QDir::toNativeSeparators(folder).toStdString();
    error = g_elevatedStarter ? g_elevatedStarter(file, argList, dir)
                              : platform::startElevatedDetached(file, argList, dir);
    return error == platform::kOk;
}

// The web test comes first because an address never exists as a file. Passing false for showErrors
// silences the boxes for a missing program and for a failed plain start, but not the one for a
// failed elevated start.
void CModuleMgr::Launch(const ModuleTool *tool, bool showErrors)
{
    if (!tool) {
        return;
    }
    if (isWebAddress(tool->path)) {
        const QString text = QString::fromUtf8(tool->path.data(), int(tool->path.size())).trimmed();
        openOutside(QUrl(text, QUrl::TolerantMode));
        return;
    }
    const QString program = ResolvePath(tool->path);
    if (program.isEmpty() || !QFileInfo::exists(program)) {
        if (showErrors) {
            showToolboxWarning(moduleTr("找不到工具程序：\n%1").arg(QDir::toNativeSeparators(program)));
        }
        return;
    }
    const QStringList args = toolArguments(tool->param);
    QString folder = ResolvePath(tool->start_folder);
    // A start folder that is unset, missing or a file gives way to the folder holding the program.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        folder = QFileInfo(program).absolutePath();
    }
    diagLog(DiagCategory::App, QStringLiteral("[modules] launch %1 admin=%2").arg(program).arg(tool->admin));
    if (tool->admin) {
        // The elevation prompt waits for the user: it runs off the GUI thread
        // and its failure comes back as a message on the GUI thread. A
        // dismissed prompt is silent; every other failure is shown.
        // Quitting waits for the prompt's answer only as long as the exit allows.
        dvbase::startProgramThread([program, args, folder] {
            // Works on the captured copies alone: the tool may belong to tabs, which a Load can
            // replace while the prompt is still open.
            platform::Error error = platform::kOk;
            if (LaunchElevated(program, args, folder, error) || error == platform::kCancelled) {
                return;
            }
            QCoreApplication *app = QCoreApplication::instance();
            // The answer may come after the application object is gone, when no GUI thread is left
            // to show a message.
            if (!app) {
                return;
            }
            QMetaObject::invokeMethod(
                app,
                [program, error] {
                    // An auto-start tool fails before the program is ready: its box waits.
                    showWhenBoxesMayOpen([program, error] { showToolboxWarning(elevatedFailureText(program, error)); });
                },
                Qt::QueuedConnection);
        });
        return;
    }
    const platform::Error err = platform::startDetached(program.toStdString(), toStdList(args),
                                                        platform::currentEnvironment(), folder.toStdString());
    if (err != platform::kOk) {
        // Logged whether or not a box is shown, so a plain auto-start that fails still leaves a
        // trace.
        diagLog(DiagCategory::App, QStringLiteral("[modules] start failed %1 error=%2").arg(program).arg(err));
        if (showErrors) {
            showToolboxWarning(moduleTr("启动工具失败：\n%1").arg(QDir::toNativeSeparators(program)));
        }
    }
}

// Starts the marked tools in the order of the tabs. Web addresses are skipped even when marked, so
// loading the program opens no browser pages. Launch copies what it needs from the tool before it
// returns, so the pointer only has to last for the call.
void CModuleMgr::AutoStartTools()
{
    for (const ModuleTab &tab : tabs) {
        for (const ModuleTool &tool : tab.tools) {
            if (tool.auto_start && !isWebAddress(tool.path)) {
                Launch(&tool, false);
            }
        }
    }
}
