/*
 * Builds the browser cache dialog from a table of known browsers and removes outdated program
 * versions through the service. The constructor walks browserTable(), leaves out browsers with
 * neither folder on disk, and turns each cache kind into an in-memory rule that the base class
 * measures and cleans. Program folders take a separate path: addAppEntry() creates the line,
 * refreshAppEntry() measures it, and cleanOldVersions() asks, waits for the service, sends the
 * request and measures again. These three share `entries` and address it by index.
 */
#include "dovrel/clean/ui/BrowserCleanDialog.h"

#include "dovrel/clean/CleanPaths.h"
#include "dovrel/clean/ui/CleanServiceOffer.h"
#include "dovrel/core/service/ServiceClient.h"
#include "platform/gui/NestedLoop.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <climits>

namespace {

// The values are positional and must follow the field order of AppDataTexts. QT_TRANSLATE_NOOP
// merely marks a string for extraction, so the lookup happens later and needs the same context
// name as the first field. The last value limits the statistics scan to 5000 ms.
const AppDataTexts kBrowserTexts = {
    "BrowserCleanDialog",
    "Br",
    QT_TRANSLATE_NOOP("BrowserCleanDialog", "浏览器缓存"),
    QT_TRANSLATE_NOOP("BrowserCleanDialog", "正在统计浏览器缓存…"),
    QT_TRANSLATE_NOOP("BrowserCleanDialog", "只统计可清理的缓存；应用本体（Program Files）和账号数据不计入。"),
    QT_TRANSLATE_NOOP("BrowserCleanDialog", "没有可清理的浏览器缓存。"),
    QT_TRANSLATE_NOOP("BrowserCleanDialog", "没有可清理的浏览器缓存"),
    QT_TRANSLATE_NOOP("BrowserCleanDialog", "清理浏览器缓存"),
    QT_TRANSLATE_NOOP("BrowserCleanDialog", "将清理约 %1 的缓存。\n\n不会删除 Cookie、密码、书签和历史记录。"),
    5000,
};

// Names the context explicitly because the class declares no Q_OBJECT: its tr() would search the
// context of a Qt base class and miss these strings.
QString brTr(const char *text)
{
    return QCoreApplication::translate("BrowserCleanDialog", text);
}

// The long-path prefix has to go before the separators change, since it would no longer match
// afterwards. For example \\?\C:\Data becomes C:/Data.
QString slashed(QString path)
{
    if (path.startsWith(QLatin1String("\\\\?\\"))) {
        path.remove(0, 4);
    }
    return path.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// An empty path stands for a folder the table has no value for, such as the Firefox program
// folder, and counts as absent.
bool isFolder(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

// Accepts exactly four dot-separated numbers: "120.0.6099.109" gives {120, 0, 6099, 109}, while
// "1.2.3" or "1..2.3" is refused. `parts` may be half filled when the result is false, so use it
// after a true result alone.
bool parseVersion(const QString &name, QVector<int> &parts)
{
    const QStringList pieces = name.split(QLatin1Char('.'));
    if (pieces.size() != 4) {
        return false;
    }
    parts.clear();
    for (const QString &p : pieces) {
        if (p.isEmpty()) {
            return false;
        }
        for (QChar c : p) {
            // QChar::isDigit also accepts digits of other scripts; the upper bound leaves just
            // ASCII 0 to 9. Signs and spaces fail here too.
            if (!c.isDigit() || c.unicode() > '9') {
                return false;
            }
        }
        bool ok = false;
        const qlonglong v = p.toLongLong(&ok);
        // toLongLong reports overflow through `ok`, and the second test keeps the cast to int
        // lossless: 2147483648 is refused.
        if (!ok || v > INT_MAX) {
            return false;
        }
        parts << int(v);
    }
    return true;
}

} // namespace

// Names that are not versions drop out, so other folders beside the versions are neither counted
// nor offered for removal. The first name of the result is what callers treat as the current
// version.
QStringList BrowserCleanDialog::sortVersions(const QStringList &names)
{
    QVector<QPair<QVector<int>, QString>> versions;
    for (const QString &name : names) {
        QVector<int> parts;
        if (parseVersion(name, parts)) {
            versions.append({parts, name});
        }
    }
    std::stable_sort(versions.begin(), versions.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QStringList out;
    for (const auto &v : versions) {
        out << v.second;
    }
    return out;
}

QVector<BrowserSpec> BrowserCleanDialog::browserTable()
{
    // The override replaces the base of the user data folders; without it the local application
    // data folder is used, and the home folder if that is unknown.
    const QString override = qEnvironmentVariable("DOVREL_CLEAN_BROWSER_ROOT");
    QString base = override.isEmpty() ? dvclean::baseFolder(QStringLiteral("LOCALAPPDATA")) : override;
    if (base.isEmpty()) {
        base = QDir::homePath();
    }
    base = slashed(base);
    const QString appRoot = qEnvironmentVariable("DOVREL_CLEAN_APP_ROOT");
    const QString pf = qEnvironmentVariable("ProgramFiles");
    const QString pf86 = qEnvironmentVariable("ProgramFiles(x86)");
    // With DOVREL_CLEAN_APP_ROOT set, the short path below it wins. Otherwise an unset Program
    // Files variable gives an empty string, not a path such as /Google/Chrome/Application that
    // would start at the root of the drive.
    auto appDir = [&](const QString &programFiles, const char *normal, const char *shortPath) -> QString {
        if (!appRoot.isEmpty()) {
            return appRoot + QLatin1String(shortPath);
        }
        return programFiles.isEmpty() ? QString() : programFiles + QLatin1String(normal);
    };
    // The patterns become the targets of rules rooted at the user data folder. One row can cover
    // several of them: the shader row has five, with and without the leading star.
    const QVector<BrowserCacheKind> chromium = {
        {brTr("网页缓存"), {QStringLiteral("*\\Cache")}},
        {brTr("脚本缓存"), {QStringLiteral("*\\Code Cache")}},
        {brTr("GPU 缓存"), {QStringLiteral("*\\GPUCache")}},
        {brTr("着色器缓存"),
         {QStringLiteral("*\\ShaderCache"), QStringLiteral("*\\GrShaderCache"), QStringLiteral("ShaderCache"),
          QStringLiteral("GrShaderCache"), QStringLiteral("GPUPersistentCache")}},
        {brTr("离线网页缓存"), {QStringLiteral("*\\Service Worker\\CacheStorage")}},
        {brTr("组件缓存"), {QStringLiteral("component_crx_cache")}},
    };
    // The key ends up in the rule ids and is what the service receives, so changing it affects
    // both. Firefox has no program folder and gets cache rows alone; WebView2 has no user data
    // folder or kinds and gets the program line alone.
    return {
        {QStringLiteral("chrome"), QStringLiteral("Google Chrome"), QStringLiteral("chrome.exe"),
         base + QStringLiteral("/Google/Chrome/User Data"), appDir(pf, "/Google/Chrome/Application", "/Chrome/Application"),
         chromium},
        {QStringLiteral("edge"), QStringLiteral("Microsoft Edge"), QStringLiteral("msedge.exe"),
         base + QStringLiteral("/Microsoft/Edge/User Data"), appDir(pf86, "/Microsoft/Edge/Application", "/Edge/Application"),
         chromium},
        {QStringLiteral("brave"), QStringLiteral("Brave"), QStringLiteral("brave.exe"),
         base + QStringLiteral("/BraveSoftware/Brave-Browser/User Data"),
         appDir(pf, "/BraveSoftware/Brave-Browser/Application", "/Brave/Application"), chromium},
        {QStringLiteral("firefox"), QStringLiteral("Mozilla Firefox"), QStringLiteral("firefox.exe"),
         base + QStringLiteral("/Mozilla/Firefox/Profiles"), QString(),
         {{brTr("网页缓存"), {QStringLiteral("*\\cache2")}}}},
        {QStringLiteral("edgewebview"), QStringLiteral("Microsoft Edge WebView2"), QString(), QString(),
         appDir(pf86, "/Microsoft/EdgeWebView/Application", "/EdgeWebView/Application"), {}},
    };
}

BrowserCleanDialog::BrowserCleanDialog(QWidget *parent)
    : AppDataDialog(parent, kBrowserTexts)
{
    // arg() binds to the literal and not to the whole sum, so percent signs in the inherited sheet
    // stay untouched. The first arg() fills all three %1 markers, the second fills %2.
    setSheet(sheet() + QStringLiteral("QLabel#BrSize { font-size: %1px; }QLabel#BrBadge { font-size: %2px; }"
                                      "QCheckBox { font-size: %1px; }QPushButton { font-size: %1px; }")
                           .arg(px(13))
                           .arg(px(11)));
    // Overridden folders are not those of the browsers running on this machine, so both the
    // running check and the skip rule are left off for them.
    const bool overridden = !qEnvironmentVariableIsEmpty("DOVREL_CLEAN_BROWSER_ROOT");
    for (const BrowserSpec &spec : browserTable()) {
        if (!isFolder(spec.userDataDir) && !isFolder(spec.appDir)) {
            continue;
        }
        const QStringList processes = spec.processName.isEmpty() ? QStringList() : QStringList{spec.processName};
        const bool running = !overridden && dvclean::isAnyProcessRunning(processes);
        const int group = addGroup(spec.name);
        if (!spec.appDir.isEmpty()) {
            addAppEntry(group, spec, running);
        }
        for (int k = 0; k < spec.kinds.size(); ++k) {
            dvclean::CleanRule rule;
            // The position of the kind is part of the id, as in browser.chrome.0 for the first
            // Chrome row; reordering the kinds in the table renumbers the rules.
            rule.id = QStringLiteral("browser.%1.%2").arg(spec.key).arg(k);
            rule.title_zh = spec.kinds[k].label;
            rule.roots = {{QStringLiteral("ABS"), spec.userDataDir}};
            rule.targets = spec.kinds[k].patterns;
            // A browser started after the dialog opened is skipped, not cleaned under it.
            if (!overridden) {
                rule.skip_if_running = processes;
            }
            addRow(group, rule, running);
        }
    }
    // Starts the first statistics run, so it has to follow the last addRow().
    finishBuild();
}

void BrowserCleanDialog::addAppEntry(int group, const BrowserSpec &spec, bool running)
{
    if (!isFolder(spec.appDir)) {
        return;
    }
    auto *line = new QWidget(contentWidget());
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(px(2), 0, px(2), 0);
    layout->setSpacing(px(8));
    BrowserAppEntry entry;
    entry.key = spec.key;
    entry.name = spec.name;
    entry.appDir = spec.appDir;
    // A snapshot from the construction of the dialog; refreshAppEntry() reads it but does not look
    // at the processes again.
    entry.running = running;
    entry.label = new QLabel(line);
    entry.label->setObjectName(QStringLiteral("BrApp"));
    entry.cleanButton = new QPushButton(brTr("清理旧版本"), line);
    entry.cleanButton->setObjectName(QStringLiteral("BrLink"));
    entry.cleanButton->setCursor(Qt::PointingHandCursor);
    layout->addWidget(entry.label, 1);
    layout->addWidget(entry.cleanButton, 0, Qt::AlignRight);
    addExtraWidget(group, line);
    const int index = entries.size();
    entries.append(entry);
    // The click captures the index, not a pointer to the entry, because later appends may move the
    // elements of the vector. The entry must be stored before refreshAppEntry() looks it up.
    connect(entry.cleanButton, &QPushButton::clicked, this, [this, index] { cleanOldVersions(index); });
    refreshAppEntry(index);
}

// Reads the program folder again and rewrites the entry and its line. It runs at construction and
// after each successful removal request, and measures the folders synchronously on the calling
// thread.
void BrowserCleanDialog::refreshAppEntry(int index)
{
    BrowserAppEntry &e = entries[index];
    e.versions = sortVersions(QDir(e.appDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden));
    if (e.versions.isEmpty()) {
        e.currentVersion.clear();
        e.label->setText(brTr("应用本体目录为空"));
        e.cleanButton->hide();
        return;
    }
    e.currentVersion = e.versions.first();
    e.totalBytes = dirSize(e.appDir);
    const std::uint64_t current = dirSize(e.appDir + QLatin1Char('/') + e.currentVersion);
    // The two sizes come from separate walks of a folder that may change in between; the
    // comparison keeps the unsigned subtraction from wrapping. With 900 MB in total and 400 MB
    // current, 500 MB remain.
    e.oldBytes = e.totalBytes > current ? e.totalBytes - current : 0;
    e.label->setText(brTr("应用本体 %1 · %2 个版本").arg(dvclean::formatSize(e.totalBytes)).arg(e.versions.size()));
    const bool shown = e.versions.size() >= 2 && e.oldBytes > 0;
    e.cleanButton->setVisible(shown);
    e.cleanButton->setEnabled(shown && !e.running);
    e.cleanButton->setToolTip(e.running ? brTr("浏览器运行中，关闭后再清理旧版本")
                                        : brTr("只保留当前版本 %1").arg(e.currentVersion));
}

// Returns true just when the service answers. Declining stays silent because the user chose it;
// the two failures each show their own box.
bool BrowserCleanDialog::ensureServiceReady()
{
    QString error;
    const QString title = brTr("需要系统清理服务");
    switch (offerCleanService(this, title,
                              brTr("删除浏览器旧版本需要「Dovrel服务」。\n\n服务当前没有运行：安装并启动后才能继续。"),
                              sheet(), &error)) {
    case ServiceOffer::Ready:
        return true;
    case ServiceOffer::Declined:
        return false;
    case ServiceOffer::InstallFailed:
        platform::box::warning(this, title, error);
        return false;
    case ServiceOffer::NotReady:
        platform::box::warning(this, title, brTr("服务已安装，但还没有就绪。请稍后重试。"));
        return false;
    }
    return false;
}

void BrowserCleanDialog::cleanOldVersions(int index)
{
    // Fewer than two versions means there is nothing besides the current one to remove.
    if (index < 0 || index >= entries.size() || entries[index].versions.size() < 2) {
        return;
    }
    const BrowserAppEntry &e = entries[index];
    if (e.running) {
        statusLine()->setText(brTr("先关闭 %1 再清理旧版本").arg(e.name));
        return;
    }
    // The list is sorted newest first, so dropping its first element leaves exactly the versions
    // to be removed.
    const QStringList old = e.versions.mid(1);
    QMessageBox box(QMessageBox::Question, brTr("清理浏览器旧版本"),
                    brTr("将删除 %1 的旧版本：\n%2\n\n约 %3，只保留当前版本 %4。\n\n删除后无法自动回滚到上一版；"
                       "下次更新后可能再次出现。")
                        .arg(e.name, old.join(QStringLiteral("、")), dvclean::formatSize(e.oldBytes), e.currentVersion),
                    QMessageBox::Yes | QMessageBox::No, this);
    // Removal cannot be undone from here, so pressing Enter at once must not confirm it.
    box.setDefaultButton(QMessageBox::No);
    box.setStyleSheet(sheet());
    // This dialog has no parent and is held by its opener: it stays while
    // the question waits. Not answered (the program ends): nothing is removed.
    if (platform::runDialog(&box) != QMessageBox::Yes || !ensureServiceReady()) {
        return;
    }
    Json::Value args(Json::objectValue);
    // The request names the browser by its key and carries neither paths nor version names.
    args["app"] = e.key.toStdString();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const ServiceReply reply = serviceRequest("clean.app.oldversions", args, 180000);
    // Restored before a failure box can open, which would otherwise show the wait cursor.
    QApplication::restoreOverrideCursor();
    if (!reply.ok) {
        QMessageBox failure(QMessageBox::Warning, brTr("清理旧版本失败"), reply.toText(), QMessageBox::Ok, this);
        failure.setStyleSheet(sheet());
        platform::runDialog(&failure);
        return;
    }
    // A member absent from the reply reads as a null value; the type tests below turn that into a
    // count or size of 0.
    const Json::Value &removed = reply.data["removed"];
    const Json::Value &failed = reply.data["failed"];
    const int removedCount = removed.isArray() ? int(removed.size()) : 0;
    const int failedCount = failed.isArray() ? int(failed.size()) : 0;
    const Json::Value &freed = reply.data["freed_bytes"];
    const std::uint64_t freedBytes = freed.isNumeric() ? freed.asUInt64() : 0;
    // Measures from disk again, so versions that could not be removed remain listed and the button
    // stays while there is something left.
    refreshAppEntry(index);
    QString text = brTr("已删除 %1 个旧版本，释放 %2").arg(removedCount).arg(dvclean::formatSize(freedBytes));
    if (failedCount > 0) {
        text += brTr("；%1 个目录正在使用，未删除").arg(failedCount);
    }
    statusLine()->setText(text);
}
