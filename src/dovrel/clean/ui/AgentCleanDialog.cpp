/*
 * Fills the shared clean dialog with rows for the data folders of several AI applications. The
 * constructor walks the table from agentTable(), drops folders that do not exist, and leaves out
 * applications with nothing to clean and little kept data. What remains becomes a group with rows
 * that can be ticked, followed by plain lines for kept data. Each row carries its own CleanRule;
 * measuring and deleting are done by the base class once finishBuild() has queued the scan.
 */
#include "dovrel/clean/ui/AgentCleanDialog.h"

#include "dovrel/clean/CleanPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QStandardPaths>

namespace {

// Initialised by position, so the order must follow the struct. The texts are untranslated sources
// that the base class translates in the context given first. "Ag" replaces the Xx placeholder in
// the style sheet, and the number is the scan budget in milliseconds.
const AppDataTexts kAgentTexts = {
    "AgentCleanDialog",
    "Ag",
    QT_TRANSLATE_NOOP("AgentCleanDialog", "智能体数据"),
    QT_TRANSLATE_NOOP("AgentCleanDialog", "正在统计智能体数据…"),
    QT_TRANSLATE_NOOP("AgentCleanDialog", "只清缓存和更新包；账号、会话、SDK 和沙箱环境不清理。"),
    QT_TRANSLATE_NOOP("AgentCleanDialog", "没有可清理的智能体缓存。"),
    QT_TRANSLATE_NOOP("AgentCleanDialog", "没有可清理的智能体缓存"),
    QT_TRANSLATE_NOOP("AgentCleanDialog", "清理智能体缓存"),
    QT_TRANSLATE_NOOP("AgentCleanDialog", "将清理约 %1。\n\n不会删除账号、会话、SDK 和沙箱环境。"),
    6000,
};

// 50 MiB of kept data make an application worth listing.
constexpr std::uint64_t kKeptListingBytes = 52428799;

// Serves the code that has no dialog object, such as the static agentTable(). The context must
// stay the same as the one in kAgentTexts, or the lookups miss their translations.
QString agTr(const char *text)
{
    return QCoreApplication::translate("AgentCleanDialog", text);
}

// QFileInfo follows links, so a link to a folder passes as a folder too.
bool isDir(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

} // namespace

// Built anew on each call, because the paths come from the environment, the labels from the
// current translation, and the Antigravity entry depends on whether the program is found.
QVector<AgentSpec> AgentCleanDialog::agentTable()
{
    const QString l = dvclean::baseFolder(QStringLiteral("LOCALAPPDATA"));
    const QString a = dvclean::baseFolder(QStringLiteral("APPDATA"));
    const QString h = dvclean::baseFolder(QStringLiteral("USERPROFILE"));
    const QString d = l + QStringLiteral("/DoubaoWork");
    const QString o = a + QStringLiteral("/ai.opencode.desktop");
    const QString g = a + QStringLiteral("/Antigravity");
    const QString c = h + QStringLiteral("/.gemini/antigravity");
    const QString shader = agTr("着色器缓存");
    const QString webgpu = agTr("WebGPU 缓存");

    // The Default and sandbox_runtime folders also hold accounts, sessions and the sandbox, so the
    // clean rows name exact cache subfolders and never these parents.
    AgentSpec doubao{QStringLiteral("doubao"), QStringLiteral("豆包 Doubao"), {QStringLiteral("DoubaoWork.exe")},
                     {{agTr("网页缓存"), d + "/User Data/Default/Cache"},
                      {agTr("脚本缓存"), d + "/User Data/Default/Code Cache"},
                      {agTr("Gecko 缓存"), d + "/User Data/gecko_cache"},
                      {agTr("更新包"), d + "/User Data/update/update_download"},
                      {agTr("沙箱缓存"), d + "/User Data/sandbox_runtime/.cache"},
                      {shader, d + "/User Data/GrShaderCache"},
                      {shader, d + "/User Data/ShaderCache"},
                      {shader, d + "/User Data/GraphiteDawnCache"},
                      {agTr("更新临时文件"), d + "/User Data/update_data"},
                      {agTr("修复缓存"), d + "/User Data/repair"}},
                     {{agTr("账号 / 会话数据"), d + "/User Data/Default"},
                      {agTr("SDK 数据"), d + "/User Data/sdk_storage"},
                      {agTr("沙箱环境"), d + "/User Data/sandbox_runtime"},
                      {agTr("应用本体"), d + "/Application/app"}},
                     {}};
    AgentSpec opencode{QStringLiteral("opencode"), QStringLiteral("OpenCode"),
                       {QStringLiteral("OpenCode.exe"), QStringLiteral("opencode-cli.exe"), QStringLiteral("opencode-pty.exe")},
                       {{agTr("网页缓存"), o + "/Cache"},
                        {agTr("脚本缓存"), o + "/Code Cache"},
                        {agTr("GPU 缓存"), o + "/GPUCache"},
                        {shader, o + "/GrShaderCache"},
                        {shader, o + "/ShaderCache"},
                        {webgpu, o + "/DawnWebGPUCache"},
                        {webgpu, o + "/DawnGraphiteCache"},
                        {agTr("日志"), o + "/logs"},
                        {agTr("编译缓存"), o + "/compile-cache"}},
                       {{agTr("CLI 数据"), o + "/cli"}, {agTr("分区数据"), o + "/Partitions"}},
                       {l + "/@opencodedesktop-updater"}};
    // With no clean or kept folders of its own, this entry is listed only when its updater folder
    // exists and holds data.
    AgentSpec workbuddy{QStringLiteral("workbuddy"), QStringLiteral("WorkBuddy"), {}, {}, {},
                        {l + "/@genieworkbuddy-desktop-updater"}};
    AgentSpec antigravity{QStringLiteral("antigravity"), QStringLiteral("Google Antigravity"),
                          {QStringLiteral("Antigravity.exe")}, {}, {}, {}};
    // Installed: the Windows program file, or a program of that name on PATH.
    antigravity.uninstalled = !QFileInfo::exists(l + QStringLiteral("/Programs/antigravity/Antigravity.exe")) &&
                              QStandardPaths::findExecutable(QStringLiteral("antigravity")).isEmpty();
    // Without the program, its whole data folders are offered as leftovers, unticked because they
    // can hold account data. With the program present, the rows name subfolders of the same data
    // folder, and the CLI data moves to the kept list.
    if (antigravity.uninstalled) {
        antigravity.cleanKinds = {{agTr("更新器安装包"), l + "/antigravity-updater"},
                                  {agTr("卸载残留（应用数据）"), g, false},
                                  {agTr("卸载残留（CLI 数据）"), c, false}};
    } else {
        antigravity.cleanKinds = {{agTr("更新器安装包"), l + "/antigravity-updater"},
                                  {agTr("网页缓存"), g + "/Cache"},
                                  {agTr("脚本缓存"), g + "/Code Cache"},
                                  {agTr("GPU 缓存"), g + "/GPUCache"},
                                  {shader, g + "/GrShaderCache"},
                                  {shader, g + "/ShaderCache"},
                                  {webgpu, g + "/DawnWebGPUCache"},
                                  {webgpu, g + "/DawnGraphiteCache"},
                                  {agTr("GPU 持久缓存"), g + "/GPUPersistentCache"},
                                  {agTr("日志"), g + "/logs"},
                                  {agTr("分区数据"), g + "/Partitions"}};
        antigravity.keptKinds = {{agTr("账号 / 设置"), g + "/User"}, {agTr("扩展"), g + "/extensions"}, {agTr("CLI 数据"), c}};
    }
    AgentSpec codebuddy{QStringLiteral("codebuddy"), QStringLiteral("CodeBuddy"), {},
                        {{agTr("扩展缓存"), l + "/CodeBuddyExtension/Cache"}},
                        {{agTr("配置数据"), h + "/.codebuddy"}}, {}};
    return {doubao, opencode, workbuddy, antigravity, codebuddy};
}

// The folder sizes needed for listing are measured right here, before the dialog can show, so
// large kept folders delay its opening.
AgentCleanDialog::AgentCleanDialog(QWidget *parent)
    : AppDataDialog(parent, kAgentTexts)
{
    for (const AgentSpec &spec : agentTable()) {
        QVector<AgentDataKind> clean;
        for (const AgentDataKind &kind : spec.cleanKinds) {
            // Existence is enough for a clean row: its size comes from the later scan, which hides
            // the row when there is nothing to remove.
            if (isDir(kind.folder)) {
                clean << kind;
            }
        }
        QStringList updaters;
        for (const QString &dir : spec.updaterDirs) {
            // An empty updater folder gives no row and does not by itself get the application
            // listed.
            if (isDir(dir) && dirSize(dir) > 0) {
                updaters << dir;
            }
        }
        // Each kept folder is measured once; its size serves the test and the line.
        QVector<QPair<AgentDataKind, std::uint64_t>> kept;
        std::uint64_t keptTotal = 0;
        for (const AgentDataKind &kind : spec.keptKinds) {
            const std::uint64_t size = isDir(kind.folder) ? dirSize(kind.folder) : 0;
            if (size > 0) {
                kept.append({kind, size});
                keptTotal += size;
            }
        }
        // The limit is one byte below 50 MiB (52428800), so with nothing to clean, kept data of
        // exactly 50 MiB is listed and 52428799 bytes are not.
        if (clean.isEmpty() && updaters.isEmpty() && keptTotal <= kKeptListingBytes) {
            continue;
        }
        // Taken once per application while the dialog is built. The rows keep this state, so
        // closing the application later does not enable them.
        const bool running = dvclean::isAnyProcessRunning(spec.processNames);
        QString header = spec.name;
        if (spec.uninstalled) {
            header += agTr("（已卸载，仅剩残留）");
        }
        // Groups are created after the test above, so a skipped application leaves no bare header
        // behind.
        const int group = addGroup(header);
        for (const AgentDataKind &kind : clean) {
            addAgentRow(group, spec, kind, running);
        }
        for (const QString &dir : updaters) {
            addAgentRow(group, spec, {agTr("更新包"), dir}, running);
        }
        // These lines are extra widgets, not rows: they have no checkbox and no rule, so neither
        // selection nor cleaning can reach them.
        for (const auto &k : kept) {
            auto *line = new QLabel(agTr("· %1  %2（不清理）").arg(k.first.label, dvclean::formatSize(k.second)),
                                    contentWidget());
            // This name is matched literally by the shared style sheet; it does not come from the
            // prefix replacement.
            line->setObjectName(QStringLiteral("AgData"));
            addExtraWidget(group, line);
        }
    }
    // Must follow the last row and line, since it decides whether the list is empty and queues the
    // scan.
    finishBuild();
}

int AgentCleanDialog::addAgentRow(int group, const AgentSpec &spec, const AgentDataKind &kind, bool running)
{
    dvclean::CleanRule rule;
    // The row count runs on across applications, so two rows with the same label, such as the
    // shader caches, still get different ids.
    rule.id = QStringLiteral("agent.%1.%2").arg(spec.key).arg(rowList().size());
    // An application started after the dialog opened is skipped, not cleaned under it.
    rule.skip_if_running = spec.processNames;
    rule.title_zh = kind.label;
    // The path already includes its base folder, so no environment folder is named as the root.
    rule.roots = {{QStringLiteral("ABS"), kind.folder}};
    return addRow(group, rule, running, kind.startTicked);
}
