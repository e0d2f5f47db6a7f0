// The cleaning window on a fixture rule file over the test's temp tree: rows,
// cards and texts after a scan, the clean of user rows, machine rows through
// a real dovrel_svc and through a scripted fake service, the install offer,
// the Trash question, the preview, and closing during a scan.
#include "dovrel/clean/ui/CleanWindow.h"
#include "dovrel/clean/ui/BrowserCleanDialog.h"

#include "CleanTestUtil.h"
#include "CleanUiTestSupport.h"
#include "dovrel/clean/CleanHost.h"
#include "dovrel/core/screens/ScreenList.h"
#include "dovrel/core/ui/WallpaperBackdrop.h"
#include "platform/pipe/PipeServer.h"
#include "shared/pipe/PipeEnvelope.h"
#include "shared/pipe/PipeFrame.h"
#include "support/ModalAnswerer.h"
#include "support/SvcClientRunningService.h"
#include "support/WallpaperHostForTest.h"
#include "support/QtWait.h"

#include <QCheckBox>
#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>

#include <json/json.h>

#include <atomic>
#include <thread>

namespace {

using cleanuitest::clickMessageButton;
using cleanuitest::saveShot;

// Row indexes of the fixture, in window order.
enum CleanWinRow { kOne, kEmpty, kOff, kBrowserA, kBrowserB, kAgent, kWinTemp, kStore, kTrash, kRowCount };

// Each test gets a small tree, a rule file that points into it and a Trash folder of its own. The
// window is built on first use, so a test can still change files, rules or the service before the
// window reads them.
class CleanWindowTest : public SvcClientRunningService {
protected:
    void SetUp() override
    {
        SvcClientRunningService::SetUp();
        // Dropped here and again in TearDown, so that a data root remembered under one test's
        // folder does not reach the next test.
        resetDataRootCacheForTest();
        const std::string root = env().root();
        // The sizes are chosen so that the sums tell the rows apart: "one" has 2000 bytes (2 KB,
        // half of them in a subfolder), "off" 3000 (3 KB), both together 5000 (5 KB), and the
        // Trash 4000 (4 KB).
        cleantest::makeFile(root + "/one/a.bin", 1000);
        cleantest::makeFile(root + "/one/sub/b.bin", 1000);
        ::mkdir((root + "/empty").c_str(), 0755);
        // The machine rows' folder exists here (the service reads it below SystemRoot).
        cleantest::makeFile(root + "/windows/Temp/.keep", 0);
        cleantest::makeFile(root + "/off/c.bin", 3000);
        cleantest::makeFile(root + "/trash/files/old.txt", 4000);
        // A trashed item is a pair: the file below files/ and a .trashinfo of the same name below
        // info/ that records where it came from.
        dvtest::writeFile(root + "/trash/info/old.txt.trashinfo", "[Trash Info]\nPath=/x/old.txt\n");
        const QString trash = QString::fromStdString(root + "/trash");
        // The path is captured by value because the provider is called long after SetUp has
        // returned.
        dvclean::setTrashFolderProvider([trash] { return QStringList{trash}; });
        writeRules();
        // Has to be set before the first call of window(), since the window has its rows from the
        // moment it is built, before any scan.
        env().setVar("DOVREL_CLEAN_RULES", root + "/rules.json");
    }
    void TearDown() override
    {
        // The window goes first, while the Trash provider and the environment it works with are
        // still in place.
        window_.reset();
        dvclean::setTrashFolderProvider(nullptr);
        resetDataRootCacheForTest();
        SvcClientRunningService::TearDown();
    }

    // Writes eight rules in window order. The window has nine rows, because it adds the agent row
    // after the browser rules by itself. Anything inserted or moved here shifts the row indexes of
    // the enum above.
    void writeRules()
    {
        const std::string root = env().root();
        // Builds a user rule over one folder of the tree. The id doubles as the title, which is
        // why the preview test sees "u.one". The parts are pasted in without JSON escaping, so ids
        // and folder names have to be plain.
        auto abs = [&](const char *id, const char *dir, bool on) {
            return std::string("{\"id\":\"") + id + "\",\"group\":\"system\",\"scope\":\"user\",\"default_on\":" +
                   (on ? "true" : "false") + ",\"title_zh\":\"" + id + "\",\"note_zh\":\"note " + id +
                   "\",\"roots\":[{\"base\":\"ABS\",\"path\":\"" + root + "/" + dir + "\"}]}";
        };
        // The browser rules point at a folder that does not exist. Their card just opens a dialog,
        // so no size is expected from them.
        const std::string nowhere = "[{\"base\":\"ABS\",\"path\":\"" + root + "/nowhere\"}]";
        const std::string rules =
            "{\"version\":1,\"rules\":[" + abs("u.one", "one", true) + "," + abs("u.empty", "empty", true) + "," +
            abs("u.off", "off", false) + "," +
            "{\"id\":\"browser.a\",\"group\":\"browser\",\"title_zh\":\"浏览器\",\"roots\":" + nowhere + "},"
            "{\"id\":\"browser.b\",\"group\":\"browser\",\"title_zh\":\"火狐\",\"roots\":" + nowhere + "},"
            "{\"id\":\"win.temp\",\"group\":\"machine\",\"scope\":\"machine\",\"title_zh\":\"Windows 临时文件\","
            "\"roots\":[{\"base\":\"WINDIR\",\"path\":\"Temp\"}]},"
            "{\"id\":\"win.component\",\"group\":\"machine\",\"scope\":\"machine\",\"special\":\"winsxs\","
            "\"title_zh\":\"组件存储\",\"roots\":[]},"
            "{\"id\":\"recyclebin\",\"group\":\"system\",\"scope\":\"user\",\"special\":\"recyclebin\","
            "\"title_zh\":\"回收站\",\"roots\":[]}]}";
        ASSERT_TRUE(dvtest::writeFile(root + "/rules.json", rules));
    }

    CleanWindow &window()
    {
        if (!window_) {
            window_ = std::make_unique<CleanWindow>();
        }
        return *window_;
    }

    void scan()
    {
        // The wait works because the scan counts as running by the time startScan() returns. If
        // that were set later, the wait would end at once and the test would read unscanned rows.
        window().startScan();
        ASSERT_TRUE(dvtest::waitWithEvents([&] { return !window().isScanning(); }, 60000));
    }

    QString status() { return window().findChild<QLabel *>(QStringLiteral("CleanStatus"))->text(); }
    QString summary() { return window().findChild<QLabel *>(QStringLiteral("CleanSummary"))->text(); }
    QString sub() { return window().findChild<QLabel *>(QStringLiteral("CleanSub"))->text(); }
    // Finds a button by its caption, the first one if several match. Null when there is none, so a
    // changed caption shows up as a crash in the tests that click it.
    QPushButton *button(const QString &text)
    {
        for (QPushButton *b : window().findChildren<QPushButton *>()) {
            if (b->text() == text) {
                return b;
            }
        }
        return nullptr;
    }
    QString sizeText(int row) { return window().widgetsOf(row).sizeLabel->text(); }
    QString badgeText(int row)
    {
        const QLabel *badge = window().widgetsOf(row).badgeLabel;
        // A hidden badge reads as empty whatever text it still holds, so a test for "no badge"
        // compares with an empty string.
        return badge->isVisibleTo(&window()) ? badge->text() : QString();
    }
    bool cardShown(int row) { return window().widgetsOf(row).card->isVisibleTo(&window()); }

    // Cleans and waits for the rescan that follows to end.
    void cleanAndWait()
    {
        // click() returns once the questions have been answered, so the caller needs a
        // ModalAnswerer in scope. If an answer cancels the clean, nothing is running and the wait
        // below ends immediately.
        button(QStringLiteral("立即清理"))->click();
        // The rescan may start and end between two looks: wait until none is
        // pending or running rather than for it to be seen running.
        ASSERT_TRUE(dvtest::waitWithEvents(
            [&] { return !window().isCleaning() && !window().isRescanPending() && !window().isScanning(); }, 60000));
    }

    // Empty until window() is called. The test of the opener leaves it empty and works with the
    // window that showCleanWindow() creates.
    std::unique_ptr<CleanWindow> window_;
};

TEST_F(CleanWindowTest, RowsCardsAndTextsAfterAScanWithoutTheService)
{
    window().show();
    ASSERT_EQ(window().rowList().size(), kRowCount);
    const QStringList expected{"u.one",    "u.empty",  "u.off",         "browser.a", "browser.b",
                               "ui.agent", "win.temp", "win.component", "recyclebin"};
    for (int i = 0; i < kRowCount; ++i) {
        EXPECT_EQ(window().rowList()[i].rule.id, expected[i]);
    }
    // Both browser rules share the card of the first one, so the second row has no card of its
    // own. The agent row leads to a dialog and has no tick box.
    EXPECT_TRUE(window().widgetsOf(kBrowserA).card);
    EXPECT_FALSE(window().widgetsOf(kBrowserB).card);
    EXPECT_FALSE(window().widgetsOf(kAgent).checkBox);
    EXPECT_EQ(sizeText(kOne), QStringLiteral("待扫描"));
    EXPECT_FALSE(button(QStringLiteral("立即清理"))->isEnabled());
    // Before any scan the headline agrees with the rows: nothing is known yet.
    EXPECT_EQ(summary(), QStringLiteral("尚未扫描"));
    saveShot(&window(), QStringLiteral("clean-window-before-scan"));

    scan();
    EXPECT_EQ(status(), QStringLiteral("扫描完成"));
    const QVector<CleanRow> &rows = window().rowList();
    // Ticked by the rule's default; a rule that is off by default is not.
    EXPECT_TRUE(rows[kOne].checked);
    EXPECT_EQ(sizeText(kOne), QStringLiteral("2 KB"));
    EXPECT_FALSE(rows[kOff].checked);
    EXPECT_EQ(sizeText(kOff), QStringLiteral("3 KB"));
    // Nothing to free: hidden.
    EXPECT_EQ(sizeText(kEmpty), QStringLiteral("无需清理"));
    EXPECT_FALSE(cardShown(kEmpty));
    // Browser and agent cards are never measured here.
    EXPECT_EQ(sizeText(kBrowserA), QStringLiteral("点开管理"));
    EXPECT_EQ(sizeText(kAgent), QStringLiteral("点开管理"));
    // Machine rows without the service.
    for (int row : {int(kWinTemp), int(kStore)}) {
        EXPECT_TRUE(rows[row].needsService);
        EXPECT_FALSE(rows[row].checked);
        EXPECT_EQ(badgeText(row), QStringLiteral("需要服务"));
        EXPECT_TRUE(cardShown(row));
        EXPECT_TRUE(window().widgetsOf(row).noteLabel->text().endsWith(QStringLiteral("  ·  需要启动Dovrel服务")));
        // The tick box stays usable without the service, because ticking such a row is what leads
        // to the install offer further down.
        EXPECT_TRUE(window().widgetsOf(row).checkBox->isEnabled());
    }
    EXPECT_EQ(sizeText(kTrash), QStringLiteral("4 KB"));
    // Just u.one counts, with its 2000 bytes. The 3 KB of u.off and the 4 KB of the Trash are
    // measured and shown but not ticked.
    EXPECT_EQ(summary(), QStringLiteral("可释放约 2 KB"));
    // The nine are all rows, including the hidden empty one and the second browser rule without a
    // card. The empty rule is on by default, but with nothing to free it does not count as
    // selected.
    EXPECT_EQ(sub(), QStringLiteral("已选 1 项 · 共 9 项"));
    EXPECT_TRUE(button(QStringLiteral("立即清理"))->isEnabled());
    saveShot(&window(), QStringLiteral("clean-window-scanned"));

    // Unticking the only row disables the clean; ticking a machine row that
    // needs the service enables it again.
    window().widgetsOf(kOne).checkBox->click();
    EXPECT_FALSE(button(QStringLiteral("立即清理"))->isEnabled());
    EXPECT_EQ(summary(), QStringLiteral("没有可清理的内容"));
    window().widgetsOf(kWinTemp).checkBox->click();
    EXPECT_TRUE(button(QStringLiteral("立即清理"))->isEnabled());
    // Without the service there is no size to add up, so the headline gives the number of ticked
    // rows in place of an amount.
    EXPECT_EQ(summary(), QStringLiteral("已选 1 项，需要服务后才能统计"));

    // The install offer, cancelled: nothing is cleaned.
    {
        // Refusing the offer ends the whole clean before it starts, which the status line and
        // isCleaning() then confirm.
        dvtest::ModalAnswerer answerer(dvtest::ModalAnswerer::rejectDialog(), dvtest::ModalAnswerer::closeMenu());
        button(QStringLiteral("立即清理"))->click();
        ASSERT_EQ(answerer.dialogTitles(), QStringList{QStringLiteral("需要系统清理服务")});
    }
    EXPECT_EQ(status(), QStringLiteral("已取消，未做任何清理"));
    EXPECT_FALSE(window().isCleaning());

    // "全选" ticks the rows with something to free, "反选" flips them.
    button(QStringLiteral("全选"))->click();
    EXPECT_TRUE(window().rowList()[kOne].checked);
    EXPECT_TRUE(window().rowList()[kOff].checked);
    // The machine row was ticked before "全选" and comes out of both buttons unchanged: neither of
    // them acts on a row whose size is unknown.
    button(QStringLiteral("反选"))->click();
    EXPECT_FALSE(window().rowList()[kOne].checked);
    EXPECT_FALSE(window().rowList()[kOff].checked);
    EXPECT_TRUE(button(QStringLiteral("立即清理"))->isEnabled()); // the machine row is still ticked
}

TEST_F(CleanWindowTest, CleaningUserRowsDeletesAndKeepsTheResultThroughTheRescan)
{
    scan();
    // A clean asked for while a scan runs, or a scan while a clean runs, does nothing.
    window().startScan();
    {
        // Here the answerer only counts. Called while the second scan runs, onCleanClicked() has
        // to return before it asks anything.
        dvtest::ModalAnswerer answerer;
        window().onCleanClicked();
        EXPECT_EQ(answerer.dialogCount(), 0);
    }
    ASSERT_TRUE(dvtest::waitWithEvents([&] { return !window().isScanning(); }, 60000));
    // Adds u.off to the ticked u.one: 2000 + 3000 = 5000 bytes, or 4.9 KB, shown as 5 KB in the
    // question and in the result. The Trash stays unticked, so there is one question and its file
    // survives.
    window().widgetsOf(kOff).checkBox->click();
    {
        dvtest::ModalAnswerer answerer(clickMessageButton(QMessageBox::Yes), dvtest::ModalAnswerer::closeMenu());
        button(QStringLiteral("立即清理"))->click();
        EXPECT_TRUE(window().isCleaning());
        window().startScan();
        // startScan() is ignored during a clean. A scan at this point would measure files while
        // they are being deleted.
        EXPECT_FALSE(window().isScanning());
        ASSERT_TRUE(dvtest::waitWithEvents([&] { return !window().isCleaning(); }, 60000));
        ASSERT_EQ(answerer.dialogTitles(), QStringList{QStringLiteral("确认清理")});
        EXPECT_TRUE(answerer.dialogTexts()[0].startsWith(QStringLiteral("将清理约 5 KB。")));
    }
    EXPECT_EQ(status(), QStringLiteral("已释放 5 KB"));
    // The window rescans by itself; while that runs its status says so (the
    // small rescan may also have ended by the time the timer's turn is seen).
    EXPECT_TRUE(window().isRescanPending());
    ASSERT_TRUE(dvtest::waitWithEvents([&] { return !window().isRescanPending(); }, 60000));
    if (window().isScanning()) {
        EXPECT_EQ(status(), QStringLiteral("已清理，正在刷新…"));
    }
    ASSERT_TRUE(dvtest::waitWithEvents([&] { return !window().isScanning(); }, 60000));
    EXPECT_FALSE(cleantest::exists(env().root() + "/one/a.bin"));
    EXPECT_FALSE(cleantest::exists(env().root() + "/one/sub/b.bin"));
    EXPECT_FALSE(cleantest::exists(env().root() + "/off/c.bin"));
    EXPECT_TRUE(cleantest::exists(env().root() + "/trash/files/old.txt"));
    // A scan normally ends with "扫描完成". The one that follows a clean keeps the freed amount
    // instead, in the status, the headline and the line below it.
    EXPECT_EQ(status(), QStringLiteral("已释放 5 KB"));
    EXPECT_EQ(summary(), QStringLiteral("已释放 5 KB"));
    EXPECT_TRUE(sub().endsWith(QStringLiteral("  ·  已释放 5 KB")));
    // The rescan found the folder empty, so the row that was just cleaned is hidden like any other
    // with nothing to free.
    EXPECT_FALSE(cardShown(kOne));
}

TEST_F(CleanWindowTest, TheTrashAsksASecondQuestionWithNoAsDefault)
{
    scan();
    window().widgetsOf(kTrash).checkBox->click();
    window().widgetsOf(kOne).checkBox->click(); // only the Trash
    int answers = 0;
    std::vector<QMessageBox::StandardButton> defaults;
    // Acts on message boxes and notes each one's default button before clicking. It counts its
    // answers, so the first box gets Yes and those after it No.
    auto answer = [&](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        if (!box) {
            return;
        }
        defaults.push_back(box->standardButton(box->defaultButton()));
        // Yes to the confirmation, then the default (No) to the Trash question.
        box->button(answers++ == 0 ? QMessageBox::Yes : QMessageBox::No)->click();
    };
    {
        dvtest::ModalAnswerer answerer(answer, dvtest::ModalAnswerer::closeMenu());
        button(QStringLiteral("立即清理"))->click();
        ASSERT_EQ(answerer.dialogTitles(), (QStringList{QStringLiteral("确认清理"), QStringLiteral("清空回收站")}));
    }
    // No is the default in both questions, so pressing Enter without reading deletes nothing.
    EXPECT_EQ(defaults, (std::vector<QMessageBox::StandardButton>{QMessageBox::No, QMessageBox::No}));
    // No to the second question cancels the whole clean, and not just the Trash part after a clean
    // has begun.
    EXPECT_FALSE(window().isCleaning());
    EXPECT_TRUE(cleantest::exists(env().root() + "/trash/files/old.txt"));

    {
        // The cancelled attempt left the ticks as they were, so the same selection is cleaned here
        // with both questions answered Yes.
        dvtest::ModalAnswerer answerer(clickMessageButton(QMessageBox::Yes), dvtest::ModalAnswerer::closeMenu());
        cleanAndWait();
    }
    EXPECT_FALSE(cleantest::exists(env().root() + "/trash/files/old.txt"));
}

TEST_F(CleanWindowTest, PreviewListsTickedRowsWithTheirSamples)
{
    {
        // Ticks are set by the scan, so before it nothing is selected. The preview then opens no
        // dialog and leaves a hint in the status line.
        dvtest::ModalAnswerer answerer;
        window().showPreview();
        EXPECT_EQ(answerer.dialogCount(), 0);
    }
    EXPECT_EQ(status(), QStringLiteral("先勾选要清理的项目"));
    scan();
    window().widgetsOf(kOff).checkBox->click();
    QStringList seen;
    // Flattens the preview into lines: each row as "title|size", its samples below it with two
    // leading spaces. A dialog without a tree is left alone.
    auto inspect = [&](QWidget *w) {
        auto *tree = w->findChild<QTreeWidget *>();
        if (!tree) {
            return;
        }
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *item = tree->topLevelItem(i);
            seen << item->text(0) + QLatin1Char('|') + item->text(1);
            EXPECT_TRUE(item->isExpanded());
            for (int c = 0; c < item->childCount(); ++c) {
                seen << QStringLiteral("  ") + item->child(c)->text(0);
            }
        }
        saveShot(w, QStringLiteral("clean-window-preview"));
        // showPreview() does not return while its dialog is open, so it has to be closed from in
        // here.
        qobject_cast<QDialog *>(w)->accept();
    };
    dvtest::ModalAnswerer answerer(inspect, dvtest::ModalAnswerer::closeMenu());
    window().showPreview();
    ASSERT_EQ(answerer.dialogTitles(), QStringList{QStringLiteral("将删除的内容")});
    const QString root = QString::fromStdString(env().root());
    ASSERT_EQ(seen.size(), 7);
    EXPECT_EQ(seen[0], QStringLiteral("u.one|2 KB"));
    EXPECT_TRUE(seen.contains(QStringLiteral("  ") + root + QStringLiteral("/one/a.bin")));
    EXPECT_TRUE(seen.contains(QStringLiteral("  ") + root + QStringLiteral("/one/sub/b.bin")));
    EXPECT_EQ(seen[3], QStringLiteral("  …… 其余同类文件"));
    EXPECT_EQ(seen[4], QStringLiteral("u.off|3 KB"));
    EXPECT_EQ(seen[5], QStringLiteral("  ") + root + QStringLiteral("/off/c.bin"));
}

TEST_F(CleanWindowTest, MachineRowsThroughTheRealService)
{
    cleantest::makeFile(env().root() + "/windows/Temp/old.log", 6000);
    // The rule takes old files only. At 48 hours old.log is old enough, while new.log, made just
    // now, is neither counted nor deleted.
    cleantest::setAgeHours(env().root() + "/windows/Temp/old.log", 48);
    cleantest::makeFile(env().root() + "/windows/Temp/new.log", 500);
    // The service has to be up before the scan, because the scan decides whether a machine row
    // gets a size or the "需要服务" badge.
    startService();
    scan();
    const QVector<CleanRow> &rows = window().rowList();
    EXPECT_FALSE(rows[kWinTemp].needsService);
    // Exactly the 6000 bytes of old.log. With new.log it would be 6500, which rounds to the same 6
    // KB, so the byte count is checked as well as the text.
    EXPECT_EQ(rows[kWinTemp].result.bytes, 6000);
    EXPECT_EQ(sizeText(kWinTemp), QStringLiteral("6 KB"));
    EXPECT_FALSE(rows[kWinTemp].checked); // off by default
    // No component-store tool here: the size stays unknown, the row can be ticked.
    EXPECT_TRUE(rows[kStore].storeAnalysed);
    EXPECT_EQ(badgeText(kStore), QStringLiteral("大小未知"));
    EXPECT_TRUE(window().widgetsOf(kStore).noteLabel->text().endsWith(
        QStringLiteral("DISM 无法分析可回收大小（错误 50），仍可尝试清理")));
    EXPECT_TRUE(window().widgetsOf(kStore).checkBox->isEnabled());

    // Unticked so that the clean goes through the service alone. That a.bin is still there at the
    // end proves that no user row was cleaned with it.
    window().widgetsOf(kOne).checkBox->click();
    window().widgetsOf(kWinTemp).checkBox->click();
    {
        dvtest::ModalAnswerer answerer(clickMessageButton(QMessageBox::Yes), dvtest::ModalAnswerer::closeMenu());
        cleanAndWait();
        ASSERT_EQ(answerer.dialogCount(), 1);
        EXPECT_TRUE(answerer.dialogTexts()[0].contains(QStringLiteral("系统级项目会由服务以管理员权限清理。")));
    }
    EXPECT_FALSE(cleantest::exists(env().root() + "/windows/Temp/old.log"));
    EXPECT_TRUE(cleantest::exists(env().root() + "/windows/Temp/new.log"));
    EXPECT_TRUE(cleantest::exists(env().root() + "/one/a.bin"));
    EXPECT_EQ(status(), QStringLiteral("已释放 6 KB"));
}

TEST_F(CleanWindowTest, AnExecReplyWithoutTheRuleMarksItsRow)
{
    // Answers by operation name: the scan finds win.temp, the clean reports success for a
    // different rule, and everything else, here the analysis of the component store, fails.
    cleanuitest::FakeCleanService service([](const std::string &op) -> std::string {
        if (op == "clean.scan") {
            return "\"ok\":true,\"err\":0,\"msg\":\"\",\"data\":{\"rules\":[{\"id\":\"win.temp\",\"bytes\":5000,"
                   "\"files\":2}]}";
        }
        if (op == "clean.exec") {
            return "\"ok\":true,\"err\":0,\"msg\":\"\",\"data\":{\"rules\":[{\"id\":\"other\",\"removed_bytes\":9}]}";
        }
        return "\"ok\":false,\"err\":1460,\"msg\":\"DISM analyze timed out\"";
    });
    scan();
    EXPECT_EQ(sizeText(kWinTemp), QStringLiteral("5 KB"));
    // Any other store failure: its reply text, the size unknown.
    EXPECT_EQ(badgeText(kStore), QStringLiteral("大小未知"));
    EXPECT_TRUE(window().widgetsOf(kStore).noteLabel->text().contains(QStringLiteral("err=1460")));
    window().widgetsOf(kOne).checkBox->click();
    window().widgetsOf(kWinTemp).checkBox->click();
    dvtest::ModalAnswerer answerer(clickMessageButton(QMessageBox::Yes), dvtest::ModalAnswerer::closeMenu());
    // cleanAndWait() is not used here: the rescan it waits for would replace the row texts that
    // are checked next.
    button(QStringLiteral("立即清理"))->click();
    ASSERT_TRUE(dvtest::waitWithEvents([&] { return !window().isCleaning(); }, 60000));
    EXPECT_EQ(sizeText(kWinTemp), QStringLiteral("跳过 0 个"));
    EXPECT_EQ(window().widgetsOf(kWinTemp).noteLabel->text(), QStringLiteral("服务没有返回该规则的结果"));
    // The 9 bytes reported for the rule "other" are not added to the total, since nobody asked for
    // that rule.
    EXPECT_EQ(status(), QStringLiteral("已释放 0 B"));
}

TEST_F(CleanWindowTest, ClosingDuringAScanEndsItAsCancelled)
{
    // Declared before the service, and so destroyed after it: the handler reads this flag by
    // reference for as long as the service lives.
    std::atomic<bool> release{false};
    cleanuitest::FakeCleanService service([&](const std::string &) -> std::string {
        // Holds the reply back until the test releases it, for at most 500 * 10 ms = 5 seconds.
        // The limit lets the handler end by itself if an ASSERT returns before the release.
        for (int i = 0; i < 500 && !release; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return "\"ok\":true,\"err\":0,\"msg\":\"\",\"data\":{\"rules\":[]}";
    });
    window().show();
    window().startScan();
    // The worker waits on the service for the first machine row.
    ASSERT_TRUE(dvtest::waitWithEvents([&] { return window().rowList()[kOne].scanned; }, 60000));
    // Closing hides the window and cancels the scan, but the object stays alive in window_. The
    // worker is still blocked in its request, so the scan ends only after the release below.
    window().close();
    EXPECT_FALSE(window().isVisible());
    release = true;
    ASSERT_TRUE(dvtest::waitWithEvents([&] { return !window().isScanning(); }, 60000));
    EXPECT_EQ(status(), QStringLiteral("扫描已取消"));
    // The component store and the Trash come after the row that was blocked, so the cancelled scan
    // never got to them and they keep the text of a running scan, with the store's tick box
    // locked.
    EXPECT_EQ(sizeText(kStore), QStringLiteral("扫描中…"));
    EXPECT_FALSE(window().widgetsOf(kStore).checkBox->isEnabled());
    EXPECT_EQ(sizeText(kTrash), QStringLiteral("扫描中…"));
}

TEST_F(CleanWindowTest, TheOpenerCreatesOneWindowAndScansIt)
{
    CleanWindow *first = showCleanWindow();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->placed);
    EXPECT_TRUE(first->isVisible());
    // Its first place: centred on the screen under the cursor (or the primary one).
    QRect area;
    for (const ScreenInfo &screen : ScreenList::instance().screens()) {
        // The screen under the cursor wins wherever it stands in the list: it overwrites a primary
        // screen found earlier, and a primary screen found later is not taken because the area is
        // already set.
        if (screen.monitorRect.contains(QCursor::pos()) || (screen.primary && area.isNull())) {
            area = screen.monitorRect;
        }
    }
    if (!area.isNull()) {
        // Halves are taken separately, as integers: on a screen 1920 wide that starts at 0, a
        // window 800 wide stands at 960 - 400 = 560.
        EXPECT_EQ(first->pos(), QPoint(area.x() + area.width() / 2 - first->width() / 2,
                                       area.y() + area.height() / 2 - first->height() / 2));
    }
    ASSERT_TRUE(dvtest::waitWithEvents([&] { return !first->isScanning(); }, 60000));
    // The second call returns the same window and may start another scan, which has to end before
    // a clean can be asked for.
    EXPECT_EQ(showCleanWindow(), first);
    ASSERT_TRUE(dvtest::waitWithEvents([&] { return !first->isScanning(); }, 60000));

    // While it cleans, opening it again only brings it to the front: no scan.
    first->widgetsOf(kOff).checkBox->click();
    // Searched by hand because the fixture's button() looks in window(), which would build a
    // second window here.
    QPushButton *clean = nullptr;
    for (QPushButton *b : first->findChildren<QPushButton *>()) {
        if (b->text() == QStringLiteral("立即清理")) {
            clean = b;
        }
    }
    ASSERT_TRUE(clean);
    {
        dvtest::ModalAnswerer answerer(clickMessageButton(QMessageBox::Yes), dvtest::ModalAnswerer::closeMenu());
        clean->click();
        ASSERT_TRUE(first->isCleaning());
        EXPECT_EQ(showCleanWindow(), first);
        EXPECT_FALSE(first->isScanning());
        ASSERT_TRUE(dvtest::waitWithEvents([&] { return !first->isCleaning(); }, 60000));
    }
    ASSERT_TRUE(dvtest::waitWithEvents([&] { return !first->isScanning(); }, 60000));
    first->close();
    EXPECT_FALSE(first->isVisible());
    // close() just hides the window, and no fixture member holds this one, so the test deletes it
    // itself.
    delete first;
}

} // namespace

TEST_F(CleanWindowTest, RowsWhoseFoldersAreNotHereSayItOnceAndAskNoService)
{
    // This test replaces the rule file from SetUp. That works because window() has not been called
    // yet, so no window has read the old one.
    const std::string root = env().root();
    const std::string rules =
        "{\"version\":1,\"rules\":["
        "{\"id\":\"win.logs\",\"group\":\"machine\",\"scope\":\"machine\",\"title_zh\":\"Windows 日志\","
        "\"note_zh\":\"需要Dovrel服务\",\"roots\":[{\"base\":\"WINDIR\",\"path\":\"Logs\\\\CBS\"},"
        "{\"base\":\"PROGRAMDATA\",\"path\":\"Microsoft\\\\Windows\\\\WER\"}]},"
        "{\"id\":\"win.temp\",\"group\":\"machine\",\"scope\":\"machine\",\"title_zh\":\"Windows 临时文件\","
        "\"note_zh\":\"需要Dovrel服务\",\"roots\":[{\"base\":\"WINDIR\",\"path\":\"Temp\"}]},"
        "{\"id\":\"user.wer\",\"group\":\"system\",\"scope\":\"user\",\"default_on\":true,\"title_zh\":\"错误报告\","
        "\"roots\":[{\"base\":\"LOCALAPPDATA\",\"path\":\"Microsoft\\\\Windows\\\\WER\"}]}]}";
    ASSERT_TRUE(dvtest::writeFile(root + "/rules.json", rules));
    window().show();
    scan();
    const QVector<CleanRow> &all = window().rowList();
    // Looks rows up by id, since the row indexes of the enum belong to the usual rule file. -1
    // means not found, and the ASSERTs below stop the test before such an index is used.
    const auto rowOf = [&all](const char *id) {
        for (int i = 0; i < all.size(); ++i) {
            if (all[i].rule.id == QLatin1String(id)) {
                return i;
            }
        }
        return -1;
    };
    const int logs = rowOf("win.logs");
    const int temp = rowOf("win.temp");
    const int wer = rowOf("user.wer");
    ASSERT_GE(logs, 0);
    ASSERT_GE(temp, 0);
    ASSERT_GE(wer, 0);
    // No Logs/CBS under SystemRoot and no WER under ProgramData: said once, nothing asked.
    EXPECT_TRUE(all[logs].absent);
    EXPECT_FALSE(all[logs].needsService);
    // A machine row whose folders are missing keeps its card and explains itself there, while a
    // user row in the same state is hidden (see user.wer below).
    EXPECT_TRUE(cardShown(logs));
    EXPECT_EQ(sizeText(logs), QStringLiteral("本机没有"));
    EXPECT_EQ(badgeText(logs), QString());
    // This text replaces the rule's own note about needing the service, which would ask for
    // something that cannot help here.
    EXPECT_EQ(window().widgetsOf(logs).noteLabel->text(), QStringLiteral("这台电脑上没有这一项的文件夹，无需清理。"));
    EXPECT_FALSE(window().widgetsOf(logs).checkBox->isEnabled());
    // The Windows temporary folder exists here: the row still needs the service.
    EXPECT_FALSE(all[temp].absent);
    // The folder is there because SetUp puts an empty .keep file into windows/Temp. It need not
    // hold anything to clean for the row to count as present.
    EXPECT_TRUE(all[temp].needsService);
    EXPECT_EQ(badgeText(temp), QStringLiteral("需要服务"));
    // A user rule over a missing folder has nothing to show.
    EXPECT_TRUE(all[wer].absent);
    EXPECT_FALSE(cardShown(wer));
    EXPECT_FALSE(all[wer].checked);
    saveShot(&window(), QStringLiteral("clean-window-absent-rows"));

    // Once the folder appears, a new scan measures the row again.
    cleantest::makeFile(root + "/windows/Logs/CBS/cbs.log", 100);
    // One existing folder is enough: WER below PROGRAMDATA is still missing, yet the row stops
    // being absent. The rule's backslash path Logs\CBS matches Logs/CBS on disk.
    scan();
    EXPECT_FALSE(all[logs].absent);
    EXPECT_TRUE(all[logs].needsService);
    EXPECT_TRUE(window().widgetsOf(logs).checkBox->isEnabled());
}

TEST_F(CleanWindowTest, TheManageDialogOpensAsAnOpaqueWindowOfItsOwnOverTheWholeWindow)
{
    window().show();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const struct {
        const char *what;
        QPoint at; // the window's top-left, from the work area's
    } rows[] = {
        {"inside the work area", QPoint(0, 0)},
        {"half over the work area's right edge", QPoint(area.width() / 2, 0)},
    };
    // The second pass starts the window at half the work area's width, so a window wider than the
    // other half hangs over the right edge and takes the second branch of the checks below.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        window().move(area.topLeft() + row.at);
        const QRect under = window().frameGeometry();
        // Both flags start at the failing value, so they pass only if the dialog was really
        // inspected.
        bool ownWindow = false;
        bool seeThrough = true;
        QRect dialogGeometry;
        QImage shot;
        {
            dvtest::ModalAnswerer answerer(
                [&](QWidget *w) {
                    auto *dialog = dynamic_cast<BrowserCleanDialog *>(w);
                    // The picture doubles as the mark that the dialog was handled, so a further
                    // call for the same dialog does nothing.
                    if (!dialog || !shot.isNull()) {
                        return;
                    }
                    ownWindow = dialog->isWindow() && dialog->parentWidget() == nullptr;
                    seeThrough = dialog->testAttribute(Qt::WA_TranslucentBackground);
                    dialogGeometry = dialog->frameGeometry();
                    shot = dialog->grab().toImage();
                    // Everything is read before this point: reject() ends the modal dialog, and
                    // openBrowserDialog() then returns.
                    dialog->reject();
                },
                dvtest::ModalAnswerer::closeMenu());
            window().openBrowserDialog();
        }
        ASSERT_FALSE(shot.isNull());
        EXPECT_TRUE(ownWindow);
        EXPECT_FALSE(seeThrough);
        const auto text = [](const QRect &r) {
            return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
        };
        EXPECT_TRUE(area.contains(dialogGeometry))
            << text(dialogGeometry) << " in " << text(area) << ", the window at " << text(under);
        if (area.contains(under)) {
            // Centred over the window and covering it whole: no strip of the
            // window's cut texts beside it.
            EXPECT_TRUE(dialogGeometry.contains(under));
            // One pixel of tolerance, because QRect::center() rounds to whole pixels and the two
            // sizes can differ by an odd number.
            EXPECT_LE((dialogGeometry.center() - under.center()).manhattanLength(), 1);
        } else {
            // As much of the window as the work area holds.
            EXPECT_TRUE(dialogGeometry.contains(under & area));
        }
        // Its footer is its own colour, fully opaque.
        const QColor footer = shot.pixelColor(4, shot.height() - 4);
        EXPECT_EQ(footer.alpha(), 255);
        EXPECT_EQ(footer.rgb(), QColor(0x1E, 0x22, 0x2A).rgb());
        const QString dir = cleanuitest::buildRoot() + QStringLiteral("/test-shots");
        QDir().mkpath(dir);
        EXPECT_TRUE(shot.save(dir + QStringLiteral("/clean-manage-dialog-own-window.png")));
        // Any scan that follows the closing of the dialog has to end before the next pass moves
        // the window and opens the dialog again.
        ASSERT_TRUE(dvtest::waitWithEvents([&] { return !window().isScanning(); }, 60000));
    }
}

TEST_F(CleanWindowTest, WithoutACompositorTheRoundedCornersShowTheWallpaper)
{
    QImage picture(2560, 1600, QImage::Format_RGB32);
    // One colour everywhere, so the expected corner pixel is the same however the picture is
    // scaled or placed behind the window.
    picture.fill(QColor(0x20, 0x90, 0x60));
    dvtest::WallpaperHostForTest host(picture);
    // Set before window() builds the window, so that it comes up without a compositor (0). The
    // later 1 stands for one being present.
    setWindowsCompositeForTest(0);
    window().show();
    window().move(100, 100);
    const QImage plain = window().grab().toImage();
    // Pixel (0, 0) lies outside the rounded corner. Comparing rgba() covers alpha too, so the
    // wallpaper colour has to be opaque; the pixel in the middle of the top edge is the window's
    // own colour.
    EXPECT_EQ(plain.pixelColor(0, 0).rgba(), QColor(0x20, 0x90, 0x60).rgba());
    EXPECT_EQ(plain.pixelColor(plain.width() / 2, 3).rgb(), QColor(0x1C, 0x20, 0x28).rgb());
    saveShot(&window(), QStringLiteral("clean-window-without-compositor"));
    setWindowsCompositeForTest(1);
    // With a compositor the same corner is fully transparent and the real desktop shows through,
    // so no wallpaper is painted into it.
    EXPECT_EQ(window().grab().toImage().pixelColor(0, 0).alpha(), 0);
    // The setting is not tied to this window, so the forced state is taken back before other tests
    // run.
    setWindowsCompositeForTest(-1);
}
