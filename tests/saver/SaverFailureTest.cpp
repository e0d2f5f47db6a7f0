// The saver's failure paths end the run with 1 after one box, never with a
// black window left in front.
#include "saver/settings/ConfigDialog.h"
#include "saver/settings/SaverMessages.h"
#include "saver/SaverApp.h"
#include "saver/SaverEntry.h"

#include "support/TestEnv.h"
#include "support/QtTestPaths.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>
#include <gtest/gtest.h>

namespace {

using SaverFailureTest = dvtest::TempEnvTest;

// What a box may never tell a user of this platform.
void expectPlatformWords(const QString &text)
{
    // The bare prefix 0x is on the list as well, so a box that printed a code such as 0x80004005,
    // which the tests below hand in, fails here even if its wording is otherwise fine.
    for (const char *foreign : {"WebView2", "Microsoft", "Edge", "HRESULT", "0x"}) {
        EXPECT_FALSE(text.contains(QLatin1String(foreign))) << foreign << " in " << text.toStdString();
    }
}

// The saver's own texts are Chinese, and so are the buttons of its boxes once
// the entry has prepared the application.
TEST_F(SaverFailureTest, BoxButtonsSpeakChineseLikeTheBoxText)
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    // The application object is shared by the whole test process, so its quit flag is saved before
    // the preparation and put back after it; later tests then don't depend on this one having run.
    const bool quitOnClose = app->quitOnLastWindowClosed();
    vx::PrepareSaverApplication(*app);
    app->setQuitOnLastWindowClosed(quitOnClose);
    QStringList buttons;
    QString title;
    // The box call below blocks until the box is closed, so the code that reads and closes it has
    // to be queued first; it then runs from the box's own event loop.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        for (QAbstractButton *button : box->buttons()) {
            buttons << button->text();
        }
        const QString shots = dvtest::qShotsDir();
        QDir().mkpath(shots);
        box->grab().save(shots + QStringLiteral("/glimra-box-buttons.png"));
        box->done(QMessageBox::Ok);
    });
    vx::ShowSaverErrorBox(vx::PageFailureText(QStringLiteral("/srv/none/index.html")));
    EXPECT_EQ(title, QStringLiteral("屏幕保护程序"));
    // Comparing whole lists also demands that there is exactly one button. Its label comes from
    // Qt's own translation catalogue, hence the package named in the hint.
    EXPECT_EQ(buttons, QStringList{QStringLiteral("确定")}) << "qttranslations5-l10n is not installed?";
}

TEST_F(SaverFailureTest, EachFailureShowsOneBoxThenEndsWithOne)
{
    // The test creates nothing at this path. The failures are raised by calling the app's handlers
    // directly, and the path only has to turn up in the text of the environment box.
    const std::string storage = env().path("blocker") + "/storage";
    env().setVar("VX_SAVER_USERDATA", storage);
    const struct {
        const char *shot;
        std::function<void(vx::CSaverApp &)> fail;
        std::vector<std::string> words; // the box names the cause
    } cases[] = {
        {"glimra-view-failure",
         [](vx::CSaverApp &app) {
             app.OnViewCreateFailed(0x80004005u);
             app.OnViewCreateFailed(0x80004005u); // a second window's failure is only logged
         },
         {"网页视图", "Qt WebEngine", "libqt5webenginewidgets5"}},
        {"glimra-environment-failure", [](vx::CSaverApp &app) { app.OnEnvironmentReady(0x80070005u, nullptr); },
         {"数据文件夹", storage, "Qt WebEngine", "libqt5webenginewidgets5"}},
        {"glimra-page-failure",
         [](vx::CSaverApp &app) {
             app.OnPageFailed(QStringLiteral("/srv/preset/index.html"));
             app.OnViewCreateFailed(0x80004005u); // after the first failure, only logged
         },
         {"屏保页面无法显示", "/srv/preset/index.html"}},
    };
    for (const auto &c : cases) {
        vx::CSaverApp app;
        int boxes = 0;
        QString text;
        QTimer closer;
        // A repeating timer, not a single shot: ticks without a box do nothing, and a second box
        // would be closed and counted too instead of blocking the run.
        closer.setInterval(50);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box) {
                return;
            }
            ++boxes;
            text = box->text();
            const QString dir = dvtest::qShotsDir();
            QDir().mkpath(dir);
            box->grab().save(dir + QLatin1Char('/') + QLatin1String(c.shot) + QStringLiteral(".png"));
            box->done(QMessageBox::Ok);
        });
        // Started before the failure is raised, so the box gets closed whether it opens inside the
        // handler or later under exec().
        closer.start();
        c.fail(app);
        // Qt ignores an exit request made before the loop runs, so a result of 1 shows that the
        // failure ends the loop while exec() is running.
        EXPECT_EQ(qApp->exec(), 1) << c.shot;
        EXPECT_EQ(boxes, 1) << c.shot;
        for (const std::string &word : c.words) {
            EXPECT_TRUE(text.contains(QString::fromStdString(word))) << word << " not in " << text.toStdString();
        }
        expectPlatformWords(text);
    }
}

TEST_F(SaverFailureTest, ConfigWindowWithoutItsBrowserShowsTheBoxAndEndsWithTwo)
{
    // The browser's storage folder cannot be made: the environment fails.
    dvtest::writeFile(env().path("blocker"), "x");
    // A regular file stands where the parent folder would have to be, so making the folder fails
    // for root too, which removing write permission would not ensure. The variable is set before
    // the dialog is built.
    env().setVar("VX_SAVER_USERDATA", env().path("blocker") + "/storage");
    vx::CConfigDialog dialog;
    QString text;
    QTimer closer;
    closer.setInterval(50);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            text = box->text();
            box->done(QMessageBox::Ok);
        }
    });
    closer.start();
    // The window's close box yields 2 as well, as the configuration tests show, so the code alone
    // doesn't prove this failure; the checks of the text do.
    EXPECT_EQ(dialog.Run(), 2);
    EXPECT_TRUE(text.startsWith(QStringLiteral("设置界面无法启动"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromStdString(env().path("blocker") + "/storage"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("libqt5webenginewidgets5"))) << text.toStdString();
    expectPlatformWords(text);
}

} // namespace
