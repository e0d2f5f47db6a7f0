// The about page: the card, the update check through a scripted updater,
// the card's states, ignoring a version, the red dot on the about row, and
// the update history dialog.
#include "SettingsTestSupport.h"

#include "dovrel/core/data/DataConfig.h"
#include "dovrel/core/data/DataRoot.h"
#include "dovrel/shell/update/UpdateClient.h"
#include "dovrel/settings/DeskSettingsDlg.h"
#include "dovrel/settings/SettingsHelpers.h"
#include "support/ChildProcess.h"
#include "support/ModalAnswerer.h"
#include "support/PrivateXServer.h"
#include "support/RootGrab.h"

#include <QDialog>
#include <QFile>
#include <QFrame>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QApplication>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTest>
#include <QTranslator>


#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

// A translation in which the product has a name of its own.
class AboutPageNameTranslator : public QTranslator {
public:
    // Only this one source text in the "GlobalStrings" context gets a translation, so the about
    // card sees a product name that differs from "Dovrel" while other texts stay as they were.
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        if (QLatin1String(context) == QLatin1String("GlobalStrings") && QLatin1String(source) == QLatin1String("Dovrel")) {
            return QStringLiteral("多弗桌面");
        }
        // A null string tells Qt that this translator has no entry, and the lookup goes on to the
        // other installed translators and at last to the source text. An empty but non-null string
        // would be taken as the translation.
        return QString();
    }
    // The base class reports empty as long as no messages are loaded, and Qt sends no language
    // change event for an empty translator. This one answers from code, so it has to say that it
    // holds something.
    bool isEmpty() const override { return false; }
};

// Gives each test a data root and a program folder below the test environment, where a shell
// script plays the updater. A test opens the page, places a script, runs a check and then compares
// the card with the "update/" keys, which are the page's lasting state.
class AboutPageTest : public settingstest::SettingsCentreTest {
protected:
    void SetUp() override
    {
        settingstest::SettingsCentreTest::SetUp();
        // The reset comes before the first dataRoot() call of the test, so the folder made next
        // belongs to this test's environment and not to a root remembered from an earlier one.
        resetDataRootCacheForTest();
        QDir().mkpath(dataRoot());
        folder_ = QString::fromStdString(env().path("app"));
        QDir().mkpath(folder_);
        update_detail::setProgramFolderForTest(folder_);
    }
    void TearDown() override
    {
        update_detail::setProgramFolderForTest(QString());
        // The limit is set through a static function and so outlives the dialog. It goes back to
        // two minutes here so that a limit shortened by one test doesn't cut off checks in the
        // next.
        DeskSettingsDlg::setUpdateCheckTimeout(120000);
        settingstest::SettingsCentreTest::TearDown();
        resetDataRootCacheForTest();
    }

    // Returns the page builder, which holds the card's widgets, and keeps the window around it in
    // dlg_. Keys that the card should show at once have to be set before this call.
    DeskSettingsDlg *openPage(double dpi = 96)
    {
        dlg_ = openAtDpi(dpi);
        return dlg_->deskSettings;
    }

    // The updater: a shell script whose body follows "#!/bin/sh".
    void placeUpdater(const QString &body)
    {
        const QString path = folder_ + QStringLiteral("/dvupdate");
        QFile file(path);
        // A fatal assertion in a helper leaves only the helper. The calling test goes on, with the
        // failure recorded.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(("#!/bin/sh\n" + body + "\n").toUtf8());
        // Closed before anything runs it: the text has to be on disk, and Linux refuses to execute
        // a file that is still open for writing.
        file.close();
        // A new file isn't executable. The call replaces the owner's whole set of permissions, so
        // reading, which the shell needs, and writing, which the next placeUpdater() needs, are
        // named as well.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // A check that writes `json` as its result ($5 is the result file).
    void placeCheck(const QString &json) { placeUpdater(QStringLiteral("printf '%1' > \"$5\"").arg(json)); }

    // Runs one check from click to result. The button's enabled state serves as the sign that the
    // check is over, whether it succeeded, failed or ran into the page's limit.
    void runCheck(DeskSettingsDlg *page)
    {
        // The click has to disable the button before it returns. If it didn't, the wait below
        // would end at once and the test would read the card of the previous state.
        page->checkUpdateButton->click();
        // The page's own limit ends a hung check after 120 s at most.
        ASSERT_TRUE(QTest::qWaitFor([page] { return page->checkUpdateButton->isEnabled(); }, 150000));
        // Delivers what the end of the check may have posted, so the card is up to date when the
        // test reads it.
        QApplication::processEvents();
    }

    // Reads through the same dataConfig() store that the page uses, so a test sees what the page
    // wrote and not what the card shows.
    static QVariant key(const char *name) { return dataConfig()->value(QLatin1String("update/") + QLatin1String(name)); }
    static void setKey(const char *name, const QVariant &value)
    {
        dataConfig()->setValue(QLatin1String("update/") + QLatin1String(name), value);
        dataConfig()->sync();
    }
    // Leaves the keys that put the card into its "new version" state, without running an updater.
    // The card's text joins the last two: "v1.7.0" and the check time 2025-01-02 03:04.
    static void seedNewVersion()
    {
        setKey("available", true);
        setKey("latest-version", QStringLiteral("1.7.0"));
        setKey("check-time", QStringLiteral("2025-01-02 03:04"));
    }

    // Where the page looks for "dvupdate". It starts without one, so a test that places no script
    // has no updater.
    QString folder_;
    // The window opened last. The fixture doesn't delete it; a test that does so itself must call
    // openPage() before it uses the pointer again.
    BoxSettingsDlg *dlg_ = nullptr;
};

// Walks one open page through three stages that build on each other: a check that finds a version,
// failed checks that must leave that find alone, and a check that finds nothing and clears it.
TEST_F(AboutPageTest, ChecksSetTheCardAndTheKeys)
{
    DeskSettingsDlg *page = openPage();
    EXPECT_EQ(page->updateStatusLabel->text(), QStringLiteral("尚未检查过更新。"));
    // isHidden() tells whether the button itself was hidden. isVisible() would also be false just
    // because the about page isn't the current one, and would prove nothing.
    EXPECT_TRUE(page->installUpdateButton->isHidden());
    EXPECT_TRUE(page->ignoreUpdateButton->isHidden());

    // The result's fields go to keys of other names: "version" 1.7.0 to latest-version, "notes" to
    // latest-notes and "installed" 1.0.0 to installed-version.
    placeCheck(QStringLiteral(R"({"ok":true,"available":true,"version":"1.7.0","installed":"1.0.0","notes":"new things"})"));
    runCheck(page);
    EXPECT_TRUE(key("available").toBool());
    EXPECT_EQ(key("latest-version").toString(), QStringLiteral("1.7.0"));
    EXPECT_EQ(key("latest-notes").toString(), QStringLiteral("new things"));
    EXPECT_EQ(key("installed-version").toString(), QStringLiteral("1.0.0"));
    const QString checked = key("check-time").toString();
    // The time is kept to the minute: "2025-01-02 03:04" has 10 + 1 + 5 = 16 characters.
    EXPECT_EQ(checked.size(), 16);
    EXPECT_GT(key("last-check").toLongLong(), 0);
    EXPECT_EQ(page->updateStatusLabel->text(),
              QStringLiteral("发现新版本：v1.7.0  (检查时间：%1)").arg(checked));
    // This amber background is the highlight of the "new version" state. The failure loop below
    // looks for it again.
    EXPECT_TRUE(page->updateStatusLabel->styleSheet().contains(QStringLiteral("rgba(214,158,46,20)")));
    EXPECT_FALSE(page->installUpdateButton->isHidden());
    EXPECT_EQ(page->installUpdateButton->text(), QStringLiteral("立即更新 v1.7.0"));
    EXPECT_EQ(page->ignoreUpdateButton->text(), QStringLiteral("忽略此版本"));
    // Fatal, because the next line would go through a null pointer.
    ASSERT_NE(page->updateDot, nullptr);
    EXPECT_FALSE(page->updateDot->isHidden());
    EXPECT_EQ(page->aboutRow()->toolTip(), QStringLiteral("有新版本 v1.7.0 可用"));

    // Failures keep the keys, the highlight and the buttons.
    const QString failures[] = {
        QStringLiteral("printf '{\"ok\":false,\"reason\":\"x\"}' > \"$5\""),
        QStringLiteral("exit 0"),
        QStringLiteral("kill -SEGV $$"),
        QStringLiteral("exec sleep 30"),
        QStringLiteral("printf 'not json' > \"$5\""),
        // A run that failed whatever result it wrote.
        QStringLiteral("printf '{\"ok\":true,\"available\":false,\"version\":\"1.0.0\"}' > \"$5\"; exit 3"),
    };
    // Each script fails in its own way: a result that says no, no result, death by a signal, a
    // hang, text that isn't JSON, and a good result with exit code 3. The last one would set
    // available to false and the version to 1.0.0 if the exit code were ignored. "exec" turns the
    // shell itself into sleep, so ending the updater leaves no child behind.
    for (const QString &body : failures) {
        // Only the hung updater waits for the page's limit, cut short here.
        DeskSettingsDlg::setUpdateCheckTimeout(body.contains(QStringLiteral("sleep")) ? 500 : 120000);
        placeUpdater(body);
        runCheck(page);
        // The script's text is added to the message, since all the rounds share this line.
        EXPECT_EQ(page->updateStatusLabel->text(), QStringLiteral("检查更新失败，请稍后再试。")) << body.toStdString();
        EXPECT_TRUE(page->updateStatusLabel->styleSheet().contains(QStringLiteral("rgba(214,158,46,20)")));
        EXPECT_FALSE(page->installUpdateButton->isHidden());
        // The version found before the failures is still stored, so the install button keeps
        // something to offer.
        EXPECT_EQ(key("latest-version").toString(), QStringLiteral("1.7.0"));
        EXPECT_TRUE(key("available").toBool());
    }
    DeskSettingsDlg::setUpdateCheckTimeout(120000);

    placeCheck(QStringLiteral(R"({"ok":true,"available":false,"version":"1.0.0","installed":"1.0.0"})"));
    runCheck(page);
    EXPECT_EQ(page->updateStatusLabel->text(),
              QStringLiteral("当前已是最新版本(检查时间：%1)").arg(key("check-time").toString()));
    // Compared as a whole, so no part of the amber highlight can be left over.
    EXPECT_EQ(page->updateStatusLabel->styleSheet(), QStringLiteral("color:#6B7280;"));
    EXPECT_TRUE(page->installUpdateButton->isHidden());
    EXPECT_TRUE(page->ignoreUpdateButton->isHidden());
    EXPECT_TRUE(page->updateDot->isHidden());
}

// A check time without a find would by itself read as "up to date". The stored check-failed mark
// has to win over it, both on a freshly opened page and after a check run from the page.
TEST_F(AboutPageTest, AFailedCheckIsNeverCalledUpToDate)
{
    // The background check failed after an earlier one found nothing new.
    setKey("check-time", QStringLiteral("2025-01-02 03:04"));
    // Set before the page opens, as a background check would have left it, so the first text
    // already has to take it into account.
    setKey("check-failed", true);
    DeskSettingsDlg *page = openPage();
    const QString failed = QStringLiteral("上次检查更新没有成功（可能是网络不通），请点击「检查更新」再试一次。");
    EXPECT_EQ(page->updateStatusLabel->text(), failed);
    EXPECT_FALSE(page->updateStatusLabel->text().contains(QStringLiteral("最新版本")));
    EXPECT_TRUE(page->installUpdateButton->isHidden());
    // The about row has to be current for the picture to show the card.
    dlg_->navList->setCurrentItem(page->aboutRow());
    QApplication::processEvents();
    EXPECT_TRUE(settingstest::saveTestShot(dlg_, QStringLiteral("settings-about-failed-check")));

    // A check run here that fails keeps the mark; a good one clears it.
    setKey("check-failed", false);
    // Exit code 0 without a result file still counts as a failed check.
    placeUpdater(QStringLiteral("exit 0"));
    runCheck(page);
    EXPECT_TRUE(key("check-failed").toBool());
    // Builds the card again from the keys, so the text now comes from the stored mark and not from
    // the run that has just ended.
    page->refreshUpdateCard();
    EXPECT_EQ(page->updateStatusLabel->text(), failed);
    placeCheck(QStringLiteral(R"({"ok":true,"available":false,"version":"1.0.0","installed":"1.0.0"})"));
    runCheck(page);
    // A good check has to reset the mark, or the card would go on reporting the old failure.
    EXPECT_FALSE(key("check-failed").toBool());
    EXPECT_EQ(page->updateStatusLabel->text(),
              QStringLiteral("当前已是最新版本(检查时间：%1)").arg(key("check-time").toString()));
}

// No script is placed, so the program folder is empty. The click has to end in one warning, with
// the button usable and the card as it was.
TEST_F(AboutPageTest, MissingUpdaterShowsOnlyTheWarning)
{
    DeskSettingsDlg *page = openPage();
    // Set up before the click: the warning is modal, and click() doesn't return until something
    // answers it.
    dvtest::ModalAnswerer answerer;
    page->checkUpdateButton->click();
    // Fatal, since the next line reads the first text and there is none if no box came up.
    ASSERT_EQ(answerer.dialogCount(), 1);
    EXPECT_EQ(answerer.dialogTexts().front(), QStringLiteral("未找到更新程序 dvupdate.exe，请重新安装。"));
    EXPECT_TRUE(page->checkUpdateButton->isEnabled());
    EXPECT_EQ(page->updateStatusLabel->text(), QStringLiteral("尚未检查过更新。"));
}

// One button both ignores the version and brings the reminder back. Ignoring stores the version
// itself in ignored-version and hides the install button, the dot and the row's tooltip together.
TEST_F(AboutPageTest, IgnoreAndRestoreRoundTrip)
{
    seedNewVersion();
    DeskSettingsDlg *page = openPage();
    EXPECT_EQ(page->updateStatusLabel->text(), QStringLiteral("发现新版本：v1.7.0  (检查时间：2025-01-02 03:04)"));
    page->ignoreUpdateButton->click();
    EXPECT_EQ(key("ignored-version").toString(), QStringLiteral("1.7.0"));
    EXPECT_EQ(page->updateStatusLabel->text(), QStringLiteral("已忽略 v1.7.0 的更新提醒。"));
    EXPECT_EQ(page->ignoreUpdateButton->text(), QStringLiteral("恢复提醒"));
    EXPECT_TRUE(page->installUpdateButton->isHidden());
    EXPECT_TRUE(page->updateDot->isHidden());
    EXPECT_TRUE(page->aboutRow()->toolTip().isEmpty());
    // The second click empties the key again, and the card returns to the state it had on opening.
    page->ignoreUpdateButton->click();
    EXPECT_TRUE(key("ignored-version").toString().isEmpty());
    EXPECT_EQ(page->installUpdateButton->text(), QStringLiteral("立即更新 v1.7.0"));
    EXPECT_FALSE(page->updateDot->isHidden());

    // Available without a version: no state with a version, no dot.
    setKey("latest-version", QString());
    // The key was changed behind the page's back, so the card has to be told to read it again.
    page->refreshUpdateCard();
    EXPECT_EQ(page->updateStatusLabel->text(), QStringLiteral("当前已是最新版本(检查时间：2025-01-02 03:04)"));
    EXPECT_TRUE(page->updateDot->isHidden());
}

// Checks the dot's pixels at two scales first, then its place beside the about row while the list
// is scrolled and narrowed.
TEST_F(AboutPageTest, DotSizeAndPlaceFollowTheRow)
{
    seedNewVersion();
    for (double dpi : {96.0, 144.0}) {
        DeskSettingsDlg *page = openPage(dpi);
        ASSERT_NE(page->updateDot, nullptr);
        // The dot is 9 units wide. At 144 dpi the scale is 1.5, and 9 * 1.5 = 13.5 rounds up to 14
        // pixels.
        const int device = dpi > 100 ? 14 : 9;
        EXPECT_EQ(page->updateDot->pixmap(Qt::ReturnByValue).size(), QSize(device, device)) << dpi;
        // The label keeps its 9 by 9 size at both scales; only the pixmap behind it gets more
        // pixels.
        EXPECT_EQ(page->updateDot->size(), QSize(9, 9)) << dpi;
        // Ends this scale's window before the next one is opened. From here dlg_ is invalid until
        // openPage() sets it again.
        delete dlg_;
    }
    DeskSettingsDlg *page = openPage();
    // exec() shows the window and returns at once, so the test can go on. The row needs a laid-out
    // list before its rectangle means anything.
    dlg_->exec();
    dlg_->navList->setCurrentItem(page->aboutRow());
    QApplication::processEvents();
    QListWidget *list = dlg_->navList;
    const QRect row = list->visualItemRect(page->aboutRow());
    QLabel *dot = page->updateDot;
    // Row rectangle and dot position are both taken in the coordinates of the list's viewport. The
    // dot has to lie in the upper half of the row.
    EXPECT_GE(dot->y(), row.top());
    EXPECT_LT(dot->y(), row.center().y());
    EXPECT_TRUE(settingstest::saveTestShot(dlg_, QStringLiteral("settings-about-dot")));

    // A short list scrolls: the dot goes with the row.
    list->setFixedHeight(row.bottom() - row.height() * 2);
    // The list now ends about two row heights above the bottom of the about row, so that row lies
    // outside it until the list is scrolled.
    QApplication::processEvents();
    const int before = dot->y();
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    QApplication::processEvents();
    // Scrolling to the end moves the row up or leaves it in place, so the dot must not end up
    // lower than before.
    EXPECT_LT(dot->y(), before + 1);
    // The dot is centred on the top edge of the row's text, one pixel down, and never above the
    // list. With a row at 100, 40 high, a font height of 16 and a dot of 9: 100 + 12 - 4 + 1 =
    // 109.
    EXPECT_EQ(dot->y(), std::max(0, list->visualItemRect(page->aboutRow()).top() +
                                        (list->visualItemRect(page->aboutRow()).height() - list->fontMetrics().height()) / 2 -
                                        dot->width() / 2 + 1));
    // A list narrower than the row's text: the dot stops at the right edge.
    list->setFixedWidth(40);
    QApplication::processEvents();
    QTest::qWait(20);
    const int textRight = list->fontMetrics().horizontalAdvance(page->aboutRow()->text());
    // Makes sure that the text really reaches past the last place where the dot fits. Otherwise
    // the next check wouldn't test the limit at all.
    ASSERT_GT(textRight, list->viewport()->width() - dot->width());
    // A viewport 40 wide would put the dot at 40 - 9 = 31.
    EXPECT_EQ(dot->x(), std::max(0, list->viewport()->width() - dot->width()));
    EXPECT_GE(dot->x(), 0);
}

TEST_F(AboutPageTest, CardSizesAndTitles)
{
    DeskSettingsDlg *page = openPage(120); // scale 1.25
    EXPECT_EQ(page->aboutCard->maximumWidth(), 700);
    EXPECT_EQ(page->aboutIconLabel->size(), QSize(110, 110));
    ASSERT_FALSE(page->aboutIconLabel->pixmap(Qt::ReturnByValue).isNull());
    const double ratio = page->aboutIconLabel->devicePixelRatioF();
    // The pixmap's width counts device pixels, so the 90 is multiplied by the label's ratio: 90 at
    // ratio 1, 180 at ratio 2.
    EXPECT_EQ(page->aboutIconLabel->pixmap(Qt::ReturnByValue).width(), qRound(90 * ratio));
    EXPECT_EQ(page->aboutTitleLabel->text(), QStringLiteral("Dovrel"));
    EXPECT_EQ(page->aboutVersionLabel->text(), QStringLiteral("版本 %1").arg(buildVersion()));
    EXPECT_TRUE(page->installUpdateButton->isHidden());
    EXPECT_TRUE(page->ignoreUpdateButton->isHidden());

    AboutPageNameTranslator named;
    QApplication::installTranslator(&named);
    // Called directly, so the check doesn't depend on how the page learns of a new translation.
    page->fillAboutCardTexts();
    // A translated name that differs from "Dovrel" is followed by the original in brackets; in
    // English both are equal and the name stands alone.
    EXPECT_EQ(page->aboutTitleLabel->text(), QStringLiteral("多弗桌面 (Dovrel)"));
    // Taken out before the switch, or its name would still answer for the English title.
    QApplication::removeTranslator(&named);
    ASSERT_TRUE(switchToEnglish());
    page->fillAboutCardTexts();
    EXPECT_EQ(page->aboutTitleLabel->text(), QStringLiteral("Dovrel"));
    EXPECT_EQ(page->aboutVersionLabel->text(), QStringLiteral("Version %1").arg(buildVersion()));
}

// Opens the history dialog and hands it to `inspect` while it is up.
void aboutHistoryRun(DeskSettingsDlg *page, const std::function<void(QDialog *)> &inspect)
{
    // Guards against a second call and proves afterwards that the dialog came up at all.
    bool seen = false;
    // Has to exist before the dialog opens, because onUpdateHistoryClicked() returns only after
    // the modal dialog is closed. The second handler deals with menus.
    dvtest::ModalAnswerer answerer(
        [&](QWidget *widget) {
            auto *dialog = qobject_cast<QDialog *>(widget);
            if (!dialog || seen) {
                return;
            }
            // Set before inspect() runs: an inspection may wait and process events, during which
            // the answerer can be called again for the same dialog.
            seen = true;
            inspect(dialog);
            // A failed ASSERT in inspect() returns only from that function, so the dialog is still
            // closed here and the test can't hang in it.
            dialog->accept();
        },
        dvtest::ModalAnswerer::closeMenu());
    page->onUpdateHistoryClicked();
    // Without this, a dialog that never opened would let the test pass with none of its checks
    // run.
    EXPECT_TRUE(seen);
}

// Collects label texts at any depth below the dialog. Without a name it takes all labels, with one
// only those of that object name; an empty list then means that no such label exists.
QStringList aboutHistoryTexts(QDialog *dialog, const char *objectName = nullptr)
{
    QStringList texts;
    for (QLabel *label : dialog->findChildren<QLabel *>()) {
        if (!objectName || label->objectName() == QLatin1String(objectName)) {
            texts << label->text();
        }
    }
    return texts;
}

// Replaces the history file in the data root. The file object closes and flushes when the function
// returns, so the dialog opened next reads the whole text.
void aboutWriteHistory(const QString &json)
{
    QFile file(dataRoot() + QStringLiteral("/history.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(json.toUtf8());
}

// Goes through the sources of the history in turn: the file with and without the running version,
// then the list in the settings, then nothing at all. No updater is placed, so none of them can be
// refreshed.
TEST_F(AboutPageTest, HistoryMarksHintAndFallbacks)
{
    DeskSettingsDlg *page = openPage();
    const QString running = buildVersion();
    aboutWriteHistory(QStringLiteral(R"({"versions":[{"version":"%1","date":"2026-01-01","notes":"  "},)"
                                     R"({"version":"0.9.0","date":"","notes":"older"}]})")
                          .arg(running));
    aboutHistoryRun(page, [&](QDialog *dialog) {
        const QStringList texts = aboutHistoryTexts(dialog);
        // The mark for the running version comes from comparing the entry with buildVersion(). The
        // notes of this entry are only blanks, which count as none and give the placeholder text.
        EXPECT_TRUE(texts.contains(QStringLiteral("v%1（当前版本）").arg(running)));
        EXPECT_TRUE(texts.contains(QStringLiteral("v0.9.0")));
        EXPECT_TRUE(texts.contains(QStringLiteral("暂无更新说明")));
        EXPECT_TRUE(aboutHistoryTexts(dialog, "historyHint").isEmpty());
        EXPECT_TRUE(dialog->grab().save(settingstest::testShotPath(QStringLiteral("settings-update-history")), "PNG"));
    });

    // Two newer versions and one equal in value but not in form. The file
    // lacks the running version and no updater is there: its list stays.
    aboutWriteHistory(QStringLiteral(R"({"versions":[{"version":"9.1","notes":"a"},{"version":"9.0.0","notes":"b"},)"
                                     R"({"version":"1.0","notes":"c"},{"version":"","notes":"skipped"}]})"));
    aboutHistoryRun(page, [&](QDialog *dialog) {
        const QStringList texts = aboutHistoryTexts(dialog);
        EXPECT_TRUE(texts.contains(QStringLiteral("v9.1（未安装）")));
        EXPECT_TRUE(texts.contains(QStringLiteral("v9.0.0（未安装）")));
        // "1.0" gets neither mark: it isn't newer than the running version, and it isn't written
        // the same way.
        EXPECT_TRUE(texts.contains(QStringLiteral("v1.0")));
        // The entry with an empty version is left out together with its notes.
        EXPECT_FALSE(texts.contains(QStringLiteral("skipped")));
        // One hint for the whole list, although two versions are newer.
        EXPECT_EQ(aboutHistoryTexts(dialog, "historyHint").size(), 1);
    });

    // No file: the history kept in the settings, else the empty card.
    QFile::remove(dataRoot() + QStringLiteral("/history.json"));
    aboutHistoryRun(page, [&](QDialog *dialog) {
        EXPECT_TRUE(aboutHistoryTexts(dialog).contains(QStringLiteral("暂无更新记录。")));
    });
    // Version, time and notes are joined by the character 0x1f. The literal is cut after each
    // "\x1f" because a hex escape takes in all hex digits that follow, and the "2025" would become
    // part of it.
    setKey("history", QStringList{QStringLiteral("0.8.0\x1f" "2025-05-05 10:00\x1f" "kept notes")});
    aboutHistoryRun(page, [&](QDialog *dialog) {
        const QStringList texts = aboutHistoryTexts(dialog);
        EXPECT_TRUE(texts.contains(QStringLiteral("v0.8.0")));
        EXPECT_TRUE(texts.contains(QStringLiteral("kept notes")));
        EXPECT_TRUE(texts.contains(QStringLiteral("2025-05-05 10:00")));
    });
}

// The file knows only 0.1.0 and not the running version, which makes it stale. With an updater in
// place the dialog has to fetch a new list before it shows anything.
TEST_F(AboutPageTest, HistoryRefreshedThroughTheUpdaterWhenStale)
{
    DeskSettingsDlg *page = openPage();
    // For the history the result path is the fourth argument, while a check gets it as the fifth.
    placeUpdater(QStringLiteral("printf '{\"versions\":[{\"version\":\"%1\",\"notes\":\"fresh\"}]}' > \"$4\"")
                     .arg(buildVersion()));
    aboutWriteHistory(QStringLiteral(R"({"versions":[{"version":"0.1.0","notes":"stale"}]})"));
    aboutHistoryRun(page, [&](QDialog *dialog) {
        const QStringList texts = aboutHistoryTexts(dialog);
        EXPECT_TRUE(texts.contains(QStringLiteral("fresh")));
        EXPECT_FALSE(texts.contains(QStringLiteral("stale")));
    });
}

// Delivers one mouse event straight to the widget, without a window system. A move names no button
// as its cause and gives the held ones in `buttons`, as Qt does for real moves.
void aboutSendMouse(QWidget *target, QEvent::Type type, const QPoint &local, Qt::MouseButtons buttons)
{
    // The global point is worked out when the event is sent, so it takes in how far the dialog has
    // moved by then.
    QMouseEvent event(type, QPointF(local), QPointF(target->mapToGlobal(local)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

TEST_F(AboutPageTest, DraggingTheTitleMovesTheDialogButNotTheNotes)
{
    DeskSettingsDlg *page = openPage();
    aboutWriteHistory(QStringLiteral(R"({"versions":[{"version":"%1","notes":"some notes"}]})").arg(buildVersion()));
    aboutHistoryRun(page, [&](QDialog *dialog) {
        auto *title = dialog->findChild<QLabel *>(QStringLiteral("historyTitle"));
        auto *notes = dialog->findChild<QLabel *>(QStringLiteral("historyNotes"));
        ASSERT_NE(title, nullptr);
        ASSERT_NE(notes, nullptr);
        const QPoint start = dialog->pos();
        aboutSendMouse(title, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton);
        // Press and move are 45 - 5 = 40 and 25 - 5 = 20 apart on the screen, and the dialog has
        // to follow by just that much.
        aboutSendMouse(title, QEvent::MouseMove, QPoint(45, 25), Qt::LeftButton);
        aboutSendMouse(title, QEvent::MouseButtonRelease, QPoint(45, 25), Qt::NoButton);
        EXPECT_EQ(dialog->pos(), start + QPoint(40, 20));
        const QPoint moved = dialog->pos();
        // The same gesture on the notes, with the position after the first drag as the base.
        aboutSendMouse(notes, QEvent::MouseButtonPress, QPoint(3, 3), Qt::LeftButton);
        aboutSendMouse(notes, QEvent::MouseMove, QPoint(40, 30), Qt::LeftButton);
        aboutSendMouse(notes, QEvent::MouseButtonRelease, QPoint(40, 30), Qt::NoButton);
        EXPECT_EQ(dialog->pos(), moved);
    });
}


// Starts this test program again on a private X server, limited to the next test. A picture taken
// there shows what a user without a compositor gets, which the offscreen platform can't.
TEST_F(AboutPageTest, WithoutACompositorTheHistoryDialogHasNoBlackBandAndFitsItsLine)
{
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        GTEST_SKIP() << "this is the run on the X server";
    }
    dvtest::PrivateXServer server("1920x1080x24");
    if (!server.ok()) {
        GTEST_SKIP() << "no Xvfb";
    }
    dvtest::ChildOptions options;
    options.env["QT_QPA_PLATFORM"] = "xcb";
    options.env["DISPLAY"] = server.display();
    // This test program otherwise drops DISPLAY at start (it runs offscreen).
    options.env["DV_TEST_KEEP_DISPLAY"] = "1";
    // The filter names the next test in full, so the two names have to be changed together.
    const dvtest::ChildResult run = dvtest::runChild(
        QCoreApplication::applicationFilePath().toStdString(),
        {"--gtest_filter=AboutPageTest.OnAnXServerWithoutACompositorTheHistoryDialogIsOpaqueAndFitsItsLine"}, options);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    // Exit code 0 isn't enough: a skipped test or a filter that matches nothing also ends with 0,
    // but then gtest reports 0 passed tests.
    EXPECT_NE(run.out.find("[  PASSED  ] 1 test"), std::string::npos) << run.out;
}

// Run by the test above on an X server of its own, where no compositing
// manager runs.
TEST_F(AboutPageTest, OnAnXServerWithoutACompositorTheHistoryDialogIsOpaqueAndFitsItsLine)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "runs on the X server of the test above";
    }
    DeskSettingsDlg *page = openPage();
    QWidget *centre = dlg_;
    centre->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(centre, 60000));
    // No history anywhere: the one line "暂无更新记录。".
    QFile::remove(dataRoot() + QStringLiteral("/history.json"));
    aboutHistoryRun(page, [&](QDialog *dialog) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog, 60000));
        // Exposed means that the window is on the screen, not that its contents have been drawn
        // there, so some more time is given for painting.
        QTest::qWait(300);
        QApplication::processEvents();
        const QRect onScreen(dialog->mapToGlobal(QPoint(0, 0)), dialog->size());
        // Taken from the root window. dialog->grab() would only render the widget and not show
        // what the server puts where the window is see-through.
        const QImage shot = dvtest::grabRootWindow(std::string(), onScreen);
        ASSERT_FALSE(shot.isNull());
        EXPECT_TRUE(shot.save(settingstest::testShotPath(QStringLiteral("settings-update-history-no-compositor")), "PNG"));
        // The band where the see-through margin was: nothing black in it.
        const int band = 12;
        int black = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                // Skips the inside, where dark text is expected. Only the outer 12 pixels on each
                // side are counted.
                if (x >= band && x < shot.width() - band && y >= band && y < shot.height() - band) {
                    continue;
                }
                const QColor p = shot.pixelColor(x, y);
                // A pixel counts as black if even its brightest channel is below 48: (40, 45, 47)
                // does, (0, 0, 60) doesn't.
                black += std::max({p.red(), p.green(), p.blue()}) < 48 ? 1 : 0;
            }
        }
        EXPECT_EQ(black, 0) << "black pixels in the dialog's outer " << band << " px";

        // As tall as its one card needs, not the 560 px of a long list.
        QFrame *card = nullptr;
        for (QFrame *frame : dialog->findChildren<QFrame *>(QStringLiteral("card"))) {
            card = frame;
        }
        ASSERT_NE(card, nullptr);
        const QRect cardRect(card->mapTo(dialog, QPoint(0, 0)), card->size());
        EXPECT_TRUE(dialog->rect().contains(cardRect)) << "the whole card shows";
        // 560 * 2 / 3 is 373 in whole numbers.
        EXPECT_LT(dialog->height(), 560 * 2 / 3);
        // Below the card only the list's spacing before its end (10), the
        // panel's bottom margin (18) and its border: no room for another line.
        EXPECT_LE(dialog->height() - (cardRect.bottom() + 1), 10 + 18 + 8);
        // QRect::bottom() is the last row inside the card, hence the + 1. Together with the line
        // above, the space below the card has to lie between 18 and 36 pixels.
        EXPECT_GE(dialog->height() - (cardRect.bottom() + 1), 18);
    });
}

} // namespace
