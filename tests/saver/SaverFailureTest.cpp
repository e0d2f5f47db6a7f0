// The saver's failure paths end the run with 1 after one box, never with a
// black window left in front.
#include "saver/settings/ConfigDialog.h"
#include "saver/SaverApp.h"

#include "support/TestEnv.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTimer>

#include <functional>
#include <gtest/gtest.h>

namespace {

using SaverFailureTest = dvtest::TempEnvTest;

TEST_F(SaverFailureTest, EachFailureShowsOneBoxThenEndsWithOne)
{
    const struct {
        const char *shot;
        std::function<void(vx::CSaverApp &)> fail;
        const char *text;
    } cases[] = {
        {"glimra-view-failure",
         [](vx::CSaverApp &app) {
             app.OnViewCreateFailed(0x80004005u);
             app.OnViewCreateFailed(0x80004005u); // a second window's failure is only logged
         },
         "WebView2 控件创建失败（HRESULT = 0x80004005）"},
        {"glimra-environment-failure", [](vx::CSaverApp &app) { app.OnEnvironmentReady(0x80070005u, nullptr); },
         "WebView2 初始化失败（HRESULT = 0x80070005）"},
    };
    for (const auto &c : cases) {
        vx::CSaverApp app;
        int boxes = 0;
        QString text;
        QTimer closer;
        closer.setInterval(50);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box) {
                return;
            }
            ++boxes;
            text = box->text();
            const QString dir = QDir::cleanPath(QStringLiteral(DV_TEST_BINARY_DIR "/../../test-shots"));
            QDir().mkpath(dir);
            box->grab().save(dir + QLatin1Char('/') + QLatin1String(c.shot) + QStringLiteral(".png"));
            box->done(QMessageBox::Ok);
        });
        closer.start();
        c.fail(app);
        EXPECT_EQ(qApp->exec(), 1) << c.shot;
        EXPECT_EQ(boxes, 1) << c.shot;
        EXPECT_TRUE(text.startsWith(QString::fromUtf8(c.text))) << text.toStdString();
    }
}

TEST_F(SaverFailureTest, ConfigWindowWithoutItsBrowserShowsTheBoxAndEndsWithTwo)
{
    // The browser's storage folder cannot be made: the environment fails.
    dvtest::writeFile(env().path("blocker"), "x");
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
    EXPECT_EQ(dialog.Run(), 2);
    EXPECT_TRUE(text.startsWith(QStringLiteral("设置界面无法启动（WebView2 初始化失败，HRESULT = 0x80070005）"))) << text.toStdString();
}

} // namespace
