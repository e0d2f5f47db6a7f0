#pragma once
// A fresh data folder per test for the shell's tools and schedule, a helper
// that saves widget shots under build/test-shots/, and one that answers the
// next modal box.
#include "dovrel/core/data/DataRoot.h"
#include "dovrel/shell/CModuleMgr.h"
#include "support/ModalAnswerer.h"
#include "support/TestEnv.h"
#include "support/QtTestPaths.h"
#include "support/QtWait.h"

#include <QApplication>
#include <QDir>
#include <QTest>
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
    const QString dir = dvtest::qShotsDir();
    QDir().mkpath(dir);
    return widget && widget->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"), "PNG");
}

// Answers the modal message boxes shown while it lives with OK (other
// dialogs are left alone) and lists their titles and texts.
class MessageBoxWatch {
public:
    MessageBoxWatch()
        : answerer_(
              [](QWidget *w) {
                  if (qobject_cast<QMessageBox *>(w)) {
                      dvtest::ModalAnswerer::acceptDialog()(w);
                  }
              },
              dvtest::ModalAnswerer::closeMenu())
    {
    }
    // Processes events until `count` boxes were seen or `ms` passed.
    bool waitForBoxes(int count, int ms = 60000)
    {
        return dvtest::waitWithEvents([&] { return texts().size() >= count; }, ms);
    }
    QStringList titles() const { return pick(answerer_.dialogTitles()); }
    QStringList texts() const { return pick(answerer_.dialogTexts()); }

private:
    // Message boxes are the dialogs seen with a text.
    QStringList pick(const QStringList &values) const
    {
        QStringList out;
        for (int i = 0; i < values.size(); ++i) {
            if (!answerer_.dialogTexts().value(i).isEmpty()) {
                out << values.at(i);
            }
        }
        return out;
    }
    dvtest::ModalAnswerer answerer_;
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
