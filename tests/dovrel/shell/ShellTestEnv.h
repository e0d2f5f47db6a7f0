#pragma once
// A fresh data folder per test for the shell's tools and schedule, a helper
// that saves widget shots under build/test-shots/, and one that answers the
// next modal box.
#include "dovrel/core/data/DataRoot.h"
#include "dovrel/shell/CModuleMgr.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPixmap>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

namespace shelltest {

class ShellEnvTest : public dvtest::TempEnvTest {
protected:
    void SetUp() override
    {
        TempEnvTest::SetUp();
        resetDataRootCacheForTest();
        CModuleMgr::resetModulesDirForTest();
        CModuleMgr::Instance().tabs.clear();
        CModuleMgr::Instance().version.clear();
    }
    void TearDown() override
    {
        CModuleMgr::setElevatedStarterForTest(nullptr);
        CModuleMgr::resetModulesDirForTest();
        resetDataRootCacheForTest();
        TempEnvTest::TearDown();
    }
    static QString modulesPath(const QString &rel) { return CModuleMgr::ModulesDir() + QLatin1Char('/') + rel; }
};

inline bool saveShellShot(QWidget *widget, const QString &name)
{
    // The tests' binary folder is build/tests/dovrel/shell.
    const QString dir = QDir::cleanPath(QStringLiteral(DV_TEST_BINARY_DIR "/../../../test-shots"));
    QDir().mkpath(dir);
    return widget && widget->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"), "PNG");
}

// Watches for modal message boxes while it lives: each one seen is recorded
// (title and text) and closed with OK.
class MessageBoxWatch {
public:
    MessageBoxWatch()
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (box && box->isVisible()) {
                titles << box->windowTitle();
                texts << box->text();
                box->accept();
            }
        });
        timer_.start();
    }
    // Processes events until `count` boxes were seen or `ms` passed.
    bool waitForBoxes(int count, int ms = 3000)
    {
        QElapsedTimer clock;
        clock.start();
        while (texts.size() < count && clock.elapsed() < ms) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return texts.size() >= count;
    }
    QStringList titles;
    QStringList texts;

private:
    QTimer timer_;
};

// Takes the place of the browser for one URL scheme (QDesktopServices::setUrlHandler).
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls << url; }
};

} // namespace shelltest
