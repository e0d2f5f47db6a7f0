// The updater's dialogs on Qt's offscreen platform: real widgets, real
// clicks, screenshots under build/test-shots/.
#include "updater/dialogs/QtUpdateDialogs.h"
#include "updater/dialogs/UpdatePromptDialog.h"

#include "updater/check/PackageDownload.h"
#include "support/HttpServer.h"
#include "support/ModalAnswerer.h"
#include "support/TestEnv.h"
#include "support/WindowKeys.h"
#include "platform/gui/FocusRing.h"
#include "support/QtTestPaths.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace updater;

namespace {

// Renders the widget into a PNG in the shots folder. A null widget or a failed save gives false,
// so callers can expect on the result.
bool saveUpdaterShot(QWidget *widget, const QString &name)
{
    return widget && widget->grab().save(dvtest::qShotsDir() + QLatin1Char('/') + name + QStringLiteral(".png"));
}

using UpdateDialogsTest = dvtest::TempEnvTest;

TEST_F(UpdateDialogsTest, PromptAnswersMapAndClosingMeansLater)
{
    using Act = std::function<void(UpdatePromptDialog *)>;
    // Each row pairs something the user does with the answer it must give. Closing the window and
    // Escape press no button and still have to come out as Later, while Return takes the default
    // button.
    const std::pair<const char *, std::pair<Act, PromptAnswer>> cases[] = {
        {"update now", {[](UpdatePromptDialog *d) { d->button(PromptAnswer::UpdateNow)->click(); },
                        PromptAnswer::UpdateNow}},
        {"skip", {[](UpdatePromptDialog *d) { d->button(PromptAnswer::SkipVersion)->click(); },
                  PromptAnswer::SkipVersion}},
        {"later", {[](UpdatePromptDialog *d) { d->button(PromptAnswer::Later)->click(); }, PromptAnswer::Later}},
        {"close box", {[](UpdatePromptDialog *d) { d->close(); }, PromptAnswer::Later}},
        {"escape", {[](UpdatePromptDialog *d) { QTest::keyClick(d, Qt::Key_Escape); }, PromptAnswer::Later}},
        {"enter", {[](UpdatePromptDialog *d) { QTest::keyClick(d, Qt::Key_Return); }, PromptAnswer::UpdateNow}},
    };
    // One object shows all the prompts in turn, so an answer left over from one row would show up
    // in the next.
    QtUpdateDialogs dialogs;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        // Proves that the action ran on a real prompt; otherwise a call that returned Later
        // without showing anything would pass the rows that expect Later.
        bool seen = false;
        // Must exist before showUpdatePrompt(), which does not return until the prompt has been
        // answered.
        dvtest::ModalAnswerer answerer(
            [&](QWidget *w) {
                auto *prompt = dynamic_cast<UpdatePromptDialog *>(w);
                // An ASSERT in this lambda leaves only the lambda, with seen still false, so the
                // test also fails below.
                ASSERT_NE(prompt, nullptr);
                seen = true;
                c.second.first(prompt);
            },
            dvtest::ModalAnswerer::closeMenu());
        EXPECT_EQ(dialogs.showUpdatePrompt("1.7.0", "修复了若干问题"), c.second.second);
        EXPECT_TRUE(seen);
    }
}

TEST_F(UpdateDialogsTest, NotesHideBehindAnExpanderThatOnlyNotesGet)
{
    // Empty notes give a prompt without any expander, so expander() is null and callers must test
    // it.
    UpdatePromptDialog bare(QStringLiteral("1.7.0"), QString());
    bare.show();
    EXPECT_EQ(bare.expander(), nullptr);
    EXPECT_EQ(bare.windowTitle(), QStringLiteral("检查更新"));
    EXPECT_TRUE(bare.button(PromptAnswer::UpdateNow)->isDefault());
    EXPECT_TRUE(saveUpdaterShot(&bare, QStringLiteral("updater-prompt-plain")));

    UpdatePromptDialog withNotes(QStringLiteral("1.7.0"), QStringLiteral("1. 修复桌面图标错位\n2. 提升启动速度"));
    withNotes.show();
    ASSERT_NE(withNotes.expander(), nullptr);
    EXPECT_EQ(withNotes.expander()->text(), QStringLiteral("查看更新内容"));
    EXPECT_FALSE(withNotes.notesShown());
    // Measured through sizeHint(), which follows the layout's content, and not through the
    // window's current height. Taken while the notes are closed, to compare with after the click.
    const int closedHeight = withNotes.sizeHint().height();
    QTest::mouseClick(withNotes.expander(), Qt::LeftButton);
    EXPECT_TRUE(withNotes.notesShown());
    EXPECT_EQ(withNotes.expander()->text(), QStringLiteral("收起更新内容"));
    EXPECT_GT(withNotes.sizeHint().height(), closedHeight);
    EXPECT_TRUE(saveUpdaterShot(&withNotes, QStringLiteral("updater-prompt-notes")));
    // The same button closes the notes again, so a second click must undo the first.
    QTest::mouseClick(withNotes.expander(), Qt::LeftButton);
    EXPECT_FALSE(withNotes.notesShown());
}

// The keyboard goes through the prompt in reading order with a visible focus,
// and Return anywhere but on another button is the update.
TEST_F(UpdateDialogsTest, PromptKeysShowTheFocusAndReturnUpdates)
{
    // The ring is installed before the prompt exists and removed after the inner block has
    // destroyed it, so the prompt spends its whole life with the ring in place.
    platform::installFocusRing();
    {
        UpdatePromptDialog prompt(QStringLiteral("1.7.0"), QStringLiteral("1. 修复桌面图标错位\n2. 提升启动速度"));
        ASSERT_TRUE(dvtest::showActive(&prompt));
        // The notes are opened and the windows settled first, so that the notes view is on screen
        // and can take focus during the tab walk.
        QTest::mouseClick(prompt.expander(), Qt::LeftButton);
        dvtest::settleWindows();
        ASSERT_TRUE(prompt.notesShown());
        prompt.expander()->setFocus(Qt::TabFocusReason);
        // Gives one text per problem found, so an empty list is a pass and a failure prints each
        // problem on its own line.
        const QStringList problems = dvtest::tabWalkProblems(&prompt, 10, QStringLiteral("updater-prompt-tab"));
        EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(dvtest::defaultButtonProblems(&prompt, prompt.button(PromptAnswer::UpdateNow)).isEmpty());
        // Return in the notes is the dialog's default: update now.
        QWidget *notes = nullptr;
        // The focus chain is a ring, so the walk ends when it comes back to the expander. The
        // notes view is recognised by its class name.
        for (QWidget *w = prompt.expander()->nextInFocusChain(); w != prompt.expander(); w = w->nextInFocusChain()) {
            if (w->inherits("QTextBrowser")) {
                notes = w;
            }
        }
        ASSERT_NE(notes, nullptr);
        notes->setFocus(Qt::TabFocusReason);
        dvtest::pressKey(&prompt, Qt::Key_Return);
        // Return has closed the prompt, but the object is still alive within the block, so its
        // answer can be read.
        EXPECT_FALSE(prompt.isVisible());
        EXPECT_EQ(prompt.answer(), PromptAnswer::UpdateNow);
    }
    platform::uninstallFocusRing();
}

TEST_F(UpdateDialogsTest, CancelInTheProgressDialogStopsALoopbackDownload)
{
    // 8 MiB, which leaves plenty of data still to come when the second report cancels.
    const std::string body(8u << 20, 'p');
    dvtest::HttpServer server([&](const dvtest::HttpRequest &) {
        dvtest::HttpResponse resp;
        resp.body = body;
        resp.sendContentLength = false; // no total known
        return resp;
    });
    // The size is left unset as well, so neither the server nor the manifest supplies a total.
    update_engine::ManifestPackage package;
    package.url = server.url("/files.zip");
    package.sha256 = std::string(64, '0');

    QtUpdateDialogs dialogs;
    ASSERT_TRUE(dialogs.createDownloadProgressDialog());
    QProgressDialog *progress = dialogs.progressDialog();
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->windowTitle(), QStringLiteral("正在下载更新"));
    int calls = 0;
    // Starts at a value other than 0, so the 0 expected at the end can only come from a report.
    std::uint64_t lastTotal = 99;
    const DownloadProgress report = [&](std::uint64_t done, std::uint64_t total) {
        lastTotal = total;
        // Taken before the click below, so the second report still returns the answer from before
        // the cancel. The download learns of it later, through downloadCancelled() or the next
        // report, which is why a few more calls are allowed.
        const bool goOn = dialogs.reportDownloadProgress(done, total);
        if (++calls == 2) {
            // No total known: a busy bar, never a full one while bytes still come.
            EXPECT_EQ(progress->maximum(), 0);
            EXPECT_EQ(progress->labelText(), QStringLiteral("正在下载…"));
            EXPECT_TRUE(saveUpdaterShot(progress, QStringLiteral("updater-download-progress")));
            QPushButton *cancel = progress->findChild<QPushButton *>();
            // The lambda returns a bool, so ASSERT cannot be used here; the null check below
            // guards the click instead.
            EXPECT_NE(cancel, nullptr);
            if (cancel)
                QTest::mouseClick(cancel, Qt::LeftButton);
        }
        return goOn;
    };
    std::string error;
    const std::string target = env().root() + "/staging/files.zip";
    EXPECT_FALSE(downloadPackage(server.url("/latest.json"), package, target, report,
                                 [&dialogs] { return dialogs.downloadCancelled(); }, error));
    EXPECT_EQ(error, "已取消");
    EXPECT_EQ(lastTotal, 0u);
    // The cancel comes in call 2, so at most two further reports may follow it.
    EXPECT_LE(calls, 4);
    // progressDialog() is null from here on, so the earlier pointer is not read again after this
    // call.
    dialogs.closeDownloadProgressDialog();
    EXPECT_EQ(dialogs.progressDialog(), nullptr);
}

// The window's words follow its bar: while bytes come it says it downloads,
// once they are all in (100 %) that it checks the package.
TEST_F(UpdateDialogsTest, ProgressTextFollowsTheDownloadToItsEnd)
{
    std::string body(3u << 20, 'z');
    dvtest::HttpServer server([&](const dvtest::HttpRequest &) {
        dvtest::HttpResponse resp;
        resp.body = body;
        return resp;
    });
    update_engine::ManifestPackage package;
    package.url = server.url("/files.zip");
    package.size = body.size();
    package.sha256 = std::string(64, '0'); // the check after the download fails: the window is what counts

    QtUpdateDialogs dialogs;
    ASSERT_TRUE(dialogs.createDownloadProgressDialog());
    QProgressDialog *progress = dialogs.progressDialog();
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->labelText(), QStringLiteral("连接服务器…"));
    // A snapshot of the window after one report. The checks run on these once the download has
    // ended.
    struct Seen {
        std::uint64_t done;
        int value;
        int maximum;
        QString label;
    };
    std::vector<Seen> seen;
    const DownloadProgress report = [&](std::uint64_t done, std::uint64_t total) {
        EXPECT_EQ(total, body.size());
        // The dialog is updated before the snapshot is taken, so each entry shows the effect of
        // its own report and not of the one before.
        const bool goOn = dialogs.reportDownloadProgress(done, total);
        seen.push_back({done, progress->value(), progress->maximum(), progress->labelText()});
        if (done == total) {
            EXPECT_TRUE(saveUpdaterShot(progress, QStringLiteral("updater-download-complete")));
        }
        return goOn;
    };
    std::string error;
    // The return value is ignored because the digest cannot match.
    downloadPackage(server.url("/latest.json"), package, env().root() + "/staging/files.zip", report,
                    [&dialogs] { return dialogs.downloadCancelled(); }, error);
    // Needed before seen.back() is used, and it makes sure that more than a single report was
    // recorded.
    ASSERT_GE(seen.size(), 2u);
    for (const Seen &s : seen) {
        SCOPED_TRACE(s.done);
        EXPECT_GT(s.maximum, 0);
        // Until the last byte is in, the bar has to stay below its maximum. At 3145727 of 3145728
        // bytes, a value rounded up to full would fail here.
        if (s.done < body.size()) {
            EXPECT_LT(s.value, s.maximum);
            EXPECT_NE(s.label, QStringLiteral("下载完成，正在校验更新包…"));
        }
    }
    EXPECT_EQ(seen.back().done, body.size());
    EXPECT_EQ(seen.back().value, seen.back().maximum);
    EXPECT_EQ(seen.back().label, QStringLiteral("下载完成，正在校验更新包…"));
    dialogs.closeDownloadProgressDialog();
}

TEST_F(UpdateDialogsTest, MessageBoxesCarryTheirCaptionAndText)
{
    QtUpdateDialogs dialogs;
    QStringList buttons;
    // Set up before showMessageBox(), which waits for the box to be answered.
    dvtest::ModalAnswerer answerer(
        [&buttons](QWidget *w) {
            if (auto *box = qobject_cast<QMessageBox *>(w)) {
                // The captions are collected while the box is still open; accepting it afterwards
                // is what lets showMessageBox() return.
                for (QAbstractButton *button : box->buttons())
                    buttons << button->text();
                saveUpdaterShot(box, QStringLiteral("updater-message-box"));
            }
            // acceptDialog() returns a handler, which is called at once on this widget, whether or
            // not it was a message box.
            dvtest::ModalAnswerer::acceptDialog()(w);
        },
        dvtest::ModalAnswerer::closeMenu());
    dialogs.showMessageBox(BoxIcon::Error, "下载失败", "服务器返回 HTTP 404");
    // Guards the [0] lookups below, and shows that one call opens one box.
    ASSERT_EQ(answerer.dialogCount(), 1);
    EXPECT_EQ(answerer.dialogTitles()[0], QStringLiteral("下载失败"));
    EXPECT_EQ(answerer.dialogTexts()[0], QStringLiteral("服务器返回 HTTP 404"));
    // The stock button speaks Chinese like the box's own text.
    EXPECT_EQ(buttons, QStringList{QStringLiteral("确定")}) << "qttranslations5-l10n is not installed?";
}

} // namespace
