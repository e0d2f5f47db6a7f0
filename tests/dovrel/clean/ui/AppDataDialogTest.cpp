// The browser and agent dialogs on fixture trees: rows, ids and listing
// rules, a running browser, the statistics and clean runs, the old-versions
// question and the service's answers.
#include "dovrel/clean/ui/AgentCleanDialog.h"
#include "dovrel/clean/ui/BrowserCleanDialog.h"

#include "CleanTestUtil.h"
#include "CleanUiTestSupport.h"
#include "support/QtWait.h"

#include <QCheckBox>
#include <QLabel>
#include <QDirIterator>
#include <QProcess>

#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace {

using cleanuitest::clickMessageButton;
using cleanuitest::saveShot;

// A file of `size` bytes that takes no disk space.
void appDataSparseFile(const std::string &path, off_t size)
{
    // truncate() does not create a file, so an empty one is made first and then stretched. The
    // added length is a hole: the file reports `size` bytes while its content takes no blocks.
    cleantest::makeFile(path, 0);
    ASSERT_EQ(::truncate(path.c_str(), size), 0);
}

// Helpers for both dialogs through their common base. They read labels by object name, where a
// two-letter prefix tells the dialogs apart (Br, Ag) and several labels may share one name.
class AppDataDialogTest : public cleantest::CleanEnvTest {
protected:
    std::string data() { return env().dataHome(); }
    std::string config() { return env().configHome(); }

    // Waits for the statistics run the dialog queues when it is built.
    static void scanned(AppDataDialog &dialog)
    {
        // The run is only queued when the dialog is built, so isScanning() can still be false
        // right after construction. The status line must therefore also have moved past empty and
        // past the "正在统计…" text. A timeout here fails the test but returns from this helper alone,
        // so the caller carries on.
        ASSERT_TRUE(dvtest::waitWithEvents(
            [&] {
                const QString line = status(dialog);
                return !dialog.isScanning() && !line.isEmpty() && line != QStringLiteral("正在统计…");
            },
            60000));
    }
    static QString text(AppDataDialog &dialog, const QString &name)
    {
        QLabel *label = dialog.findChild<QLabel *>(name);
        return label ? label->text() : QString();
    }
    static QString status(AppDataDialog &dialog)
    {
        // The pattern takes BrStatus as well as AgStatus, so one helper serves both dialogs.
        // Several labels carry that name, and the last one found is read as the status line.
        const QList<QLabel *> labels = dialog.findChildren<QLabel *>(QRegularExpression(QStringLiteral("^..Status$")));
        return labels.isEmpty() ? QString() : labels.last()->text();
    }
    static QStringList shownLines(AppDataDialog &dialog, const QString &name)
    {
        QStringList out;
        for (QLabel *label : dialog.findChildren<QLabel *>(name)) {
            // isVisibleTo() asks whether the label would show if the dialog did, so the hidden
            // rows can be told apart even in tests that never call show().
            if (label->isVisibleTo(&dialog)) {
                out << label->text();
            }
        }
        return out;
    }
};

TEST_F(AppDataDialogTest, BrowserRowsMeasureAndCleanTheirPatterns)
{
    const std::string root = env().root() + "/browsers";
    env().setVar("DOVREL_CLEAN_BROWSER_ROOT", root);
    // The root set above replaces the usual browser data folder, so the profile tree is laid out
    // directly below it. Two profiles are used: the cache patterns have to match in "Default" and
    // in "Profile 1".
    const std::string chrome = root + "/Google/Chrome/User Data";
    cleantest::makeFile(chrome + "/Default/Cache/data_1", 2000);
    cleantest::makeFile(chrome + "/Profile 1/Code Cache/js/x", 1000);
    cleantest::makeFile(chrome + "/Default/Cookies", 700);
    BrowserCleanDialog dialog;
    dialog.show();
    ASSERT_EQ(dialog.groupList().size(), 1);
    ASSERT_EQ(dialog.rowList().size(), 6);
    for (int i = 0; i < 6; ++i) {
        // Ids are the browser's name plus a running number, and all six rows exist before anything
        // is measured, including those whose folders are missing.
        EXPECT_EQ(dialog.rowList()[i].rule.id, QStringLiteral("browser.chrome.%1").arg(i));
    }
    scanned(dialog);
    EXPECT_EQ(dialog.rowList()[0].sizeLabel->text(), QStringLiteral("2 KB"));
    // 1000 bytes stay in bytes because they are below 1024, while 2000 / 1024 = 1.95 is shown as 2
    // KB.
    EXPECT_EQ(dialog.rowList()[1].sizeLabel->text(), QStringLiteral("1000 B"));
    EXPECT_FALSE(dialog.rowList()[2].rowWidget->isVisibleTo(&dialog));
    // 2000 + 1000 = 3000 bytes, or 2.9 KB, shown as 3. With the 700 bytes of Cookies it would be
    // 3700 bytes and read 4 KB, so this also shows that Cookies is not counted.
    EXPECT_EQ(text(dialog, QStringLiteral("BrSummary")), QStringLiteral("可清理约 3 KB"));
    EXPECT_EQ(status(dialog), QStringLiteral("统计完成"));
    saveShot(&dialog, QStringLiteral("clean-browser-dialog"));

    {
        // The question is modal and blocks inside cleanSelected(), so the answerer has to exist
        // before the call. It stays in scope until the clean has ended.
        dvtest::ModalAnswerer answerer(clickMessageButton(QMessageBox::Yes), dvtest::ModalAnswerer::closeMenu());
        dialog.cleanSelected();
        ASSERT_EQ(answerer.dialogTitles(), QStringList{QStringLiteral("清理浏览器缓存")});
        EXPECT_TRUE(answerer.dialogTexts()[0].startsWith(QStringLiteral("将清理约 3 KB 的缓存。")));
        ASSERT_TRUE(dvtest::waitWithEvents([&] { return !dialog.isCleaning(); }, 60000));
    }
    // A cleaned row loses its tick, so a second clean would not take it again by itself.
    EXPECT_FALSE(dialog.rowList()[0].checkBox->isChecked());
    ASSERT_TRUE(dvtest::waitWithEvents([&] { return !dialog.isScanning(); }, 60000));
    EXPECT_FALSE(cleantest::exists(chrome + "/Default/Cache/data_1"));
    EXPECT_FALSE(cleantest::exists(chrome + "/Profile 1/Code Cache/js/x"));
    EXPECT_TRUE(cleantest::exists(chrome + "/Default/Cookies"));
    // The result of the clean has to survive whatever statistics run was waited for above: the
    // line does not fall back to "统计完成".
    EXPECT_EQ(status(dialog), QStringLiteral("已释放 3 KB"));
    EXPECT_EQ(text(dialog, QStringLiteral("BrSummary")), QStringLiteral("已释放 3 KB"));
    // Nothing left: every group hidden, the empty line shown.
    EXPECT_EQ(shownLines(dialog, QStringLiteral("BrStatus")).size(), 3);
}

TEST_F(AppDataDialogTest, VersionFoldersSortByNumbers)
{
    // Only names of exactly four non-negative numbers count as versions, newest first. Compared as
    // text, "99" would come before "121"; compared as numbers it comes last. The others drop out
    // for three or five parts, an empty part, a letter, a minus sign, or a last part too large for
    // a 32-bit integer.
    EXPECT_EQ(BrowserCleanDialog::sortVersions({"120.0.6099.130", "121.0.6167.86", "99.0.4844.84", "SetupMetrics",
                                                "1.2.3", "1.2.3.4.5", "1.2..4", "1.2.3.x", "1.2.3.-4", "9.9.9.99999999999"}),
              (QStringList{"121.0.6167.86", "120.0.6099.130", "99.0.4844.84"}));
}

TEST_F(AppDataDialogTest, OldVersionsGoThroughTheService)
{
    const std::string apps = env().root() + "/apps";
    // This folder is not created, so no browser data gets in the way and the dialog has just the
    // installed program below the second root to show.
    env().setVar("DOVREL_CLEAN_BROWSER_ROOT", env().root() + "/nobrowsers");
    env().setVar("DOVREL_CLEAN_APP_ROOT", apps);
    const std::string folder = apps + "/Chrome/Application";
    cleantest::makeFile(folder + "/121.0.6167.86/chrome", 4000);
    cleantest::makeFile(folder + "/120.0.6099.130/chrome", 3000);
    cleantest::makeFile(folder + "/99.0.4844.84/chrome", 2000);
    cleantest::makeFile(folder + "/SetupMetrics/x", 100);
    std::atomic<int> calls{0};
    cleanuitest::FakeCleanService service([&](const std::string &op) -> std::string {
        EXPECT_EQ(op, "clean.app.oldversions");
        // The first call gets a partial success and later ones a refusal, so one dialog goes
        // through both outcomes. The fake deletes nothing, which leaves the same old versions on
        // disk for the second question.
        if (calls++ == 0) {
            return "\"ok\":true,\"err\":0,\"msg\":\"\",\"data\":{\"removed\":[\"a\",\"b\"],\"failed\":[\"c\"],"
                   "\"kept\":\"121.0.6167.86\",\"freed_bytes\":314572800}";
        }
        return "\"ok\":false,\"err\":170,\"msg\":\"update process is running\"";
    });
    BrowserCleanDialog dialog;
    ASSERT_EQ(dialog.appEntries().size(), 1);
    const BrowserAppEntry &entry = dialog.appEntries()[0];
    EXPECT_EQ(entry.currentVersion, QStringLiteral("121.0.6167.86"));
    // 4000 + 3000 + 2000 + 100 = 9100 bytes, or 8.9 KB, shown as 9. SetupMetrics adds its 100
    // bytes to the size but is not counted among the three versions.
    EXPECT_EQ(entry.label->text(), QStringLiteral("应用本体 9 KB · 3 个版本"));
    // Everything except the current version: 9100 - 4000 = 5100, again with the 100 bytes of
    // SetupMetrics. The question below rounds this to 5 KB.
    EXPECT_EQ(entry.oldBytes, 5100u);
    EXPECT_TRUE(entry.cleanButton->isVisibleTo(&dialog));
    EXPECT_EQ(entry.cleanButton->toolTip(), QStringLiteral("只保留当前版本 121.0.6167.86"));
    {
        dvtest::ModalAnswerer answerer(clickMessageButton(QMessageBox::Yes), dvtest::ModalAnswerer::closeMenu());
        dialog.cleanOldVersions(0);
        ASSERT_EQ(answerer.dialogTitles(), QStringList{QStringLiteral("清理浏览器旧版本")});
        // The versions are listed newest first and without the current one; SetupMetrics is not
        // named because it is no version.
        EXPECT_TRUE(answerer.dialogTexts()[0].startsWith(
            QStringLiteral("将删除 Google Chrome 的旧版本：\n120.0.6099.130、99.0.4844.84\n\n约 5 KB，只保留当前版本 "
                           "121.0.6167.86。")));
    }
    // The numbers come from the reply and not from the disk: two names in "removed", one in
    // "failed", and 314572800 / 1024 / 1024 = 300.0 MB.
    EXPECT_EQ(status(dialog), QStringLiteral("已删除 2 个旧版本，释放 300.0 MB；1 个目录正在使用，未删除"));
    {
        dvtest::ModalAnswerer answerer(clickMessageButton(QMessageBox::Yes), dvtest::ModalAnswerer::closeMenu());
        dialog.cleanOldVersions(0);
        // A refused request gives a second dialog after the question, so the error text is at
        // index 1 of the collected texts.
        ASSERT_EQ(answerer.dialogTitles(),
                  (QStringList{QStringLiteral("清理浏览器旧版本"), QStringLiteral("清理旧版本失败")}));
        EXPECT_TRUE(answerer.dialogTexts()[1].startsWith(QStringLiteral("err=170")));
    }
}

TEST_F(AppDataDialogTest, ARunningBrowserDisablesItsRows)
{
    const std::string chrome = data() + "/Google/Chrome/User Data";
    cleantest::makeFile(chrome + "/Default/Cache/data_1", 2000);
    const QString fake = QString::fromStdString(env().root() + "/bin/chrome");
    // QFile::copy() does not create folders, so bin has to exist first. It does carry the
    // permissions over, which keeps the copy executable.
    QDir().mkpath(QFileInfo(fake).path());
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), fake));
    QProcess browser;
    // The copy of sleep is there for its file name alone: the system sees a process called chrome.
    // Its 30 seconds have to outlast the dialog's scan, or the row would no longer count as
    // running.
    browser.start(fake, {QStringLiteral("30")});
    ASSERT_TRUE(browser.waitForStarted());
    {
        BrowserCleanDialog dialog;
        scanned(dialog);
        ASSERT_EQ(dialog.rowList().size(), 6);
        const AppDataRow &row = dialog.rowList()[0];
        EXPECT_TRUE(row.running);
        EXPECT_FALSE(row.checkBox->isEnabled());
        EXPECT_FALSE(row.checkBox->isChecked());
        EXPECT_EQ(row.badgeLabel->text(), QStringLiteral("运行中，关闭后可清理"));
        // The row is still measured while its browser runs, but its 2 KB stay out of the summary
        // because it cannot be ticked.
        EXPECT_EQ(row.sizeLabel->text(), QStringLiteral("2 KB"));
        EXPECT_EQ(text(dialog, QStringLiteral("BrSummary")), QStringLiteral("没有可清理的浏览器缓存"));
        // The rule names chrome.exe while the process here is plain chrome, so the match has to
        // work without the suffix.
        EXPECT_EQ(row.rule.skip_if_running, QStringList{QStringLiteral("chrome.exe")});
    }
    // Ended and waited for here because a QProcess destroyed while its process still runs kills it
    // with a warning. That destructor is also what ends the process if an ASSERT above returns
    // early.
    browser.kill();
    browser.waitForFinished();
}

TEST_F(AppDataDialogTest, AgentListingThresholdsIdsAndKeptLines)
{
    const std::string account = data() + "/DoubaoWork/User Data/Default";
    // One MB below the size from which account data is listed. With no cache folder either, the
    // agent has nothing to show and gets no group.
    appDataSparseFile(account + "/big.db", 49 * 1024 * 1024);
    {
        AgentCleanDialog dialog;
        EXPECT_TRUE(dialog.groupList().isEmpty());
        EXPECT_EQ(shownLines(dialog, QStringLiteral("AgStatus")).size(), 3); // the empty line at once
    }
    // Exactly 50 * 1024 * 1024 bytes is enough: the limit itself is included. The group then
    // exists without a single row, since this data is shown but not offered for cleaning.
    appDataSparseFile(account + "/big.db", 50 * 1024 * 1024);
    {
        AgentCleanDialog dialog;
        ASSERT_EQ(dialog.groupList().size(), 1);
        EXPECT_TRUE(dialog.rowList().isEmpty());
        scanned(dialog);
        EXPECT_EQ(shownLines(dialog, QStringLiteral("AgData")), QStringList{QStringLiteral("· 账号 / 会话数据  50.0 MB（不清理）")});
        EXPECT_EQ(shownLines(dialog, QStringLiteral("AgStatus")).size(), 2);
    }
    // Rows: cache folders of two agents, ids counted across the dialog.
    cleantest::makeFile(account + "/Cache/f", 3000);
    ::mkdir((data() + "/DoubaoWork/User Data/repair").c_str(), 0755);
    cleantest::makeFile(config() + "/ai.opencode.desktop/Cache/f", 1000);
    // Antigravity's data without its program: leftovers, not ticked.
    cleantest::makeFile(config() + "/Antigravity/User/settings.json", 100);
    // Built after all the folders are in place, because the dialog decides on its groups and rows
    // in its constructor; the scan afterwards just measures them.
    AgentCleanDialog dialog;
    scanned(dialog);
    QStringList ids;
    for (const AppDataRow &row : dialog.rowList()) {
        ids << row.rule.id + QLatin1Char(':') + row.rule.title_zh + QLatin1Char(':') +
                   (row.checkBox->isChecked() ? QLatin1Char('x') : QLatin1Char('-'));
    }
    // The number at the end of an id runs on across the agents (0, 1, 2, 3) and does not restart
    // in each group, so ids shift when an earlier agent gains or loses a row.
    EXPECT_EQ(ids, (QStringList{"agent.doubao.0:网页缓存:x", "agent.doubao.1:修复缓存:x", "agent.opencode.2:网页缓存:x",
                                "agent.antigravity.3:卸载残留（应用数据）:-"}));
    EXPECT_EQ(dialog.groupList()[2].header->text(), QStringLiteral("Google Antigravity（已卸载，仅剩残留）"));
    // The empty repair folder measured nothing: hidden.
    EXPECT_FALSE(dialog.rowList()[1].rowWidget->isVisibleTo(&dialog));
    EXPECT_EQ(dialog.rowList()[1].sizeLabel->text(), QStringLiteral("无需清理"));
    saveShot(&dialog, QStringLiteral("clean-agent-dialog"));
    {
        dvtest::ModalAnswerer answerer(clickMessageButton(QMessageBox::Yes), dvtest::ModalAnswerer::closeMenu());
        dialog.cleanSelected();
        ASSERT_TRUE(dvtest::waitWithEvents([&] { return !dialog.isCleaning(); }, 60000));
    }
    EXPECT_FALSE(cleantest::exists(account + "/Cache/f"));
    // The content of a cache folder is deleted and the folder itself stays, so the agent finds it
    // at its next start.
    EXPECT_TRUE(cleantest::exists(account + "/Cache"));
    EXPECT_TRUE(cleantest::exists(account + "/big.db"));
    EXPECT_TRUE(cleantest::exists(config() + "/Antigravity/User/settings.json"));
    ASSERT_TRUE(dvtest::waitWithEvents([&] { return !dialog.isScanning(); }, 60000));
    // 3000 + 1000 = 4000 bytes from the two ticked caches, 3.9 KB shown as 4. The unticked
    // leftovers add nothing.
    EXPECT_EQ(status(dialog), QStringLiteral("已释放 4 KB"));
}

TEST_F(AppDataDialogTest, ClosingTheDialogStopsItsClean)
{
    const std::string cache = data() + "/DoubaoWork/User Data/Default/Cache";
    // 40 * 100 = 4000 small files, so that the clean still has work left when the dialog is
    // destroyed.
    for (int d = 0; d < 40; ++d) {
        for (int f = 0; f < 100; ++f) {
            cleantest::makeFile(cache + "/d" + std::to_string(d) + "/f" + std::to_string(f), 10);
        }
    }
    auto dialog = std::make_unique<AgentCleanDialog>();
    scanned(*dialog);
    {
        dvtest::ModalAnswerer answerer(clickMessageButton(QMessageBox::Yes), dvtest::ModalAnswerer::closeMenu());
        dialog->cleanSelected();
    }
    ASSERT_TRUE(dialog->isCleaning());
    // Destroys the dialog while its worker is still deleting, so the worker must not touch the
    // dialog afterwards.
    dialog.reset();
    // The worker stops at its next check; let it settle, then count what is left.
    auto left = [&] {
        int n = 0;
        QDirIterator it(QString::fromStdString(cache), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            ++n;
        }
        return n;
    };
    // No count can equal -1, so the first look never passes as settled. It takes two equal counts
    // at least 50 ms apart: 3700, 3650, 3650 would end the wait at the third look.
    int before = -1;
    ASSERT_TRUE(dvtest::waitWithEvents(
        [&] {
            const int now = left();
            const bool settled = now == before;
            before = now;
            QTest::qWait(50);
            return settled;
        },
        60000));
    // Files that remain show that the worker stopped early; a clean that ran to its end would have
    // left none of the 4000.
    EXPECT_GT(before, 0);
}

TEST_F(AppDataDialogTest, AnApplicationStartedAfterTheDialogOpenedIsNotCleaned)
{
    const std::string cache = config() + "/ai.opencode.desktop/Cache";
    cleantest::makeFile(cache + "/f", 1000);
    AgentCleanDialog dialog;
    scanned(dialog);
    ASSERT_EQ(dialog.rowList().size(), 1);
    // The scan saw no running agent, so the row is ticked and enabled. The refusal further down
    // can therefore come only from a new look at the processes when the clean starts.
    EXPECT_FALSE(dialog.rowList()[0].running);
    const QString fake = QString::fromStdString(env().root() + "/bin/opencode-cli");
    QDir().mkpath(QFileInfo(fake).path());
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), fake));
    QProcess agent;
    agent.start(fake, {QStringLiteral("30")});
    ASSERT_TRUE(agent.waitForStarted());
    {
        dvtest::ModalAnswerer answerer(clickMessageButton(QMessageBox::Yes), dvtest::ModalAnswerer::closeMenu());
        dialog.cleanSelected();
        ASSERT_TRUE(dvtest::waitWithEvents([&] { return !dialog.isCleaning(); }, 60000));
    }
    // The skipped row says so itself, and its file is still there although the question was
    // answered with Yes.
    EXPECT_EQ(dialog.rowList()[0].sizeLabel->text(), QStringLiteral("未清理"));
    EXPECT_TRUE(cleantest::exists(cache + "/f"));
    agent.kill();
    agent.waitForFinished();
}

TEST_F(AppDataDialogTest, TheHeadingNeverRepeatsTheLinesUnderIt)
{
    const std::string browsers = env().root() + "/browsers";
    env().setVar("DOVREL_CLEAN_BROWSER_ROOT", browsers);
    const struct {
        const char *what;
        bool agents;
        std::string file; // made before the dialog opens; none when empty
        const char *heading;
        bool emptyLine;
    } rows[] = {
        {"no browser at all", false, "", "浏览器缓存", true},
        {"a browser with nothing to clean", false, browsers + "/Google/Chrome/User Data/Default/Cookies",
         "浏览器缓存", true},
        {"no agent at all", true, "", "智能体数据", true},
        {"a browser with a cache", false, browsers + "/Google/Chrome/User Data/Default/Cache/data_1",
         "可清理约 2 KB", false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        if (!row.file.empty()) {
            // The same 2000 bytes are used for Cookies and for the cache file, so the different
            // headings come from the place of the file and not from its size.
            cleantest::makeFile(row.file, 2000);
        }
        std::unique_ptr<AppDataDialog> dialog;
        if (row.agents) {
            dialog = std::make_unique<AgentCleanDialog>();
        } else {
            dialog = std::make_unique<BrowserCleanDialog>();
        }
        dialog->show();
        scanned(*dialog);
        const QString prefix = row.agents ? QStringLiteral("Ag") : QStringLiteral("Br");
        const QString heading = text(*dialog, prefix + QStringLiteral("Summary"));
        EXPECT_EQ(heading, QString::fromUtf8(row.heading));
        const QStringList lines = shownLines(*dialog, prefix + QStringLiteral("Status"));
        const QString empty = row.agents ? QStringLiteral("没有可清理的智能体缓存。") : QStringLiteral("没有可清理的浏览器缓存。");
        EXPECT_EQ(lines.contains(empty), row.emptyLine);
        // No line says what the heading or another line already says.
        QStringList said{heading};
        for (QString line : lines) {
            // The full stop is taken off before comparing. Otherwise a heading "没有可清理的浏览器缓存" and
            // the line "没有可清理的浏览器缓存。" would pass as different texts.
            if (line.endsWith(QStringLiteral("。"))) {
                line.chop(1);
            }
            EXPECT_FALSE(said.contains(line)) << line.toStdString();
            said << line;
        }
        // `row` refers into the array, so the pointer difference is its index and each pass saves
        // its picture under a name of its own.
        saveShot(dialog.get(), QStringLiteral("clean-%1-dialog-heading-%2")
                                   .arg(row.agents ? QStringLiteral("agent") : QStringLiteral("browser"))
                                   .arg(int(&row - rows)));
        dialog.reset();
        if (!row.file.empty()) {
            ::unlink(row.file.c_str());
        }
    }
}

} // namespace
