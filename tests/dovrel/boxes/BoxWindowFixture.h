#pragma once
// Box windows on fake monitors: a 1920 x 1080 primary monitor at scale 1.5
// (40 px task bar) and a 1600 x 900 monitor at scale 1.25 right of it; a hub
// stand-in covering both that paints a desktop gradient; a hub that records
// what boxes ask of it; real files in the temporary desktop folder.
#include "BoxListFixture.h"
#include "dovrel/boxes/window/BoxHub.h"
#include "dovrel/boxes/window/DVBoxWindow.h"
#include "dovrel/boxes/manager/DVBoxWinManager.h"
#include "dovrel/core/data/DataRoot.h"
#include "dovrel/core/screens/ScreenList.h"
#include "dovrel/items/files/FileActionInfo.h"
#include "dovrel/items/files/FileNames.h"
#include "dovrel/items/layout/LayoutNodes.h"
#include "platform/gui/monitors/FakeMonitorSource.h"
#include "support/QtTestPaths.h"

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QLinearGradient>
#include <QMessageBox>
#include <QMutex>
#include <QPushButton>
#include <QThreadPool>
#include <QTimer>

#include <functional>
#include <memory>

class BoxTestHub : public IBoxHub, public INewFileNotify {
public:
    INewFileNotify *newFileNotify() override { return this; }
    void postFileCreated(const QString &path) override { created << path; }
    void tidyIconsIntoBox() override { ++tidies; }
    void showToolbox() override {}
    QList<QPair<QString, QString>> listTodoLists() override { return {}; }
    void linkTodoListToBox(const QString &, const std::string &) override {}
    QPixmap wallpaperPixmapForRect(const QRect &rect) override
    {
        return wallpaperSource ? wallpaperSource(rect) : QPixmap();
    }
    quint64 wallpaperGeneration() override { return generation; }

    void OnFilesCreating(const QStringList &sources, const QString &dest, const FileActionInfo &action) override
    {
        QMutexLocker lock(&mutex);
        creating << sources.join(QLatin1Char('|')) + QStringLiteral(" -> ") + dest;
        receivers << action.receiver();
    }
    void OnFilesCreated(const QStringList &, const QString &, const FileActionInfo &, int) override
    {
        QMutexLocker lock(&mutex);
        ++finished;
    }

    // What the hub answers for the wallpaper under a rectangle (none when unset).
    std::function<QPixmap(const QRect &)> wallpaperSource;
    // What the hub answers as the wallpaper's generation.
    quint64 generation = 0;
    QStringList created;
    int tidies = 0;
    QMutex mutex;
    QStringList creating;
    QList<IFileChangeEvent *> receivers;
    int finished = 0;
};

inline BoxTestHub *&boxTestHub()
{
    static BoxTestHub *hub = nullptr;
    return hub;
}

inline IBoxHub *boxTestHubProvider()
{
    return boxTestHub();
}

inline platform::MonitorInfo boxTestMonitor(const QString &id, const QRect &geometry, const QRect &work, double dpi,
                                            bool primary)
{
    platform::MonitorInfo m;
    m.deviceName = id;
    m.deviceId = QStringLiteral("DISPLAY#Box#") + id;
    m.geometry = geometry;
    m.workArea = work;
    m.dpiX = dpi;
    m.dpiY = dpi;
    m.primary = primary;
    return m;
}

class BoxWindowTest : public dvtest::TempEnvTest {
protected:
    void SetUp() override
    {
        TempEnvTest::SetUp();
        platform::MonitorSource::setInstance(&source_);
        source_.setMonitors({boxTestMonitor(QStringLiteral("P"), QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040), 144,
                                            true),
                             boxTestMonitor(QStringLiteral("S"), QRect(1920, 0, 1600, 900), QRect(1920, 0, 1600, 900),
                                            120, false)},
                            false);
        ScreenList::instance().refresh();
        QCursor::setPos(100, 100);
        hub_ = std::make_unique<QWidget>();
        hub_->setGeometry(0, 0, 3520, 1080);
        hub_->setAutoFillBackground(true);
        QLinearGradient gradient(0, 0, 1920, 1080);
        gradient.setColorAt(0, QColor(38, 84, 124));
        gradient.setColorAt(1, QColor(120, 64, 110));
        QPalette pal = hub_->palette();
        pal.setBrush(QPalette::Window, QBrush(gradient));
        hub_->setPalette(pal);
        hub_->show();
        recording_ = std::make_unique<BoxTestHub>();
        boxTestHub() = recording_.get();
        setBoxHubProvider(&boxTestHubProvider);
        enterDeskWindow(recording_.get());
        QDir().mkpath(desktopFolderPath());
    }
    void TearDown() override
    {
        // No file task of this test reaches its recording hub from here on,
        // and none outlives the test.
        retireDeskWindow();
        hub_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThreadPool::globalInstance()->waitForDone();
        setBoxHubProvider(nullptr);
        boxTestHub() = nullptr;
        platform::MonitorSource::setInstance(nullptr);
        ScreenList::instance().refresh();
        TempEnvTest::TearDown();
    }

    // A file in the desktop folder.
    QString desktopFile(const QString &name)
    {
        const QString path = desktopFolderPath() + QLatin1Char('/') + name;
        writeTextFile(path.toStdString(), "box test");
        return path;
    }
    // A tab record over new desktop files.
    JSTabNode tabOf(const QString &name, const QStringList &files, int tabData = 0)
    {
        JSTabNode tab;
        tab.name = name;
        tab.viewType = 48;
        tab.tabData = tabData;
        for (const QString &file : files) {
            JSItemNode item;
            item.path = desktopFile(file);
            item.name = QFileInfo(file).completeBaseName();
            tab.items.push_back(item);
        }
        return tab;
    }
    DVBoxWindow *makeBox(const JSGridWindowNode *record = nullptr, const QRect &rect = QRect())
    {
        auto *box = new DVBoxWindow(hub_.get(), record, rect);
        QCoreApplication::processEvents();
        return box;
    }
    // Answers the next message box with its accept (or reject) button and
    // keeps its text.
    void answerNextMessageBox(bool accept)
    {
        auto *timer = new QTimer(hub_.get());
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, timer, [this, timer, accept] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box) {
                return;
            }
            timer->stop();
            timer->deleteLater();
            askedText = box->text();
            askedTitle = box->windowTitle();
            askedIcon = box->icon();
            askedShot = box->grab().toImage();
            for (QAbstractButton *button : box->buttons()) {
                if (box->buttonRole(button) == (accept ? QMessageBox::AcceptRole : QMessageBox::RejectRole)) {
                    button->click();
                    return;
                }
            }
        });
        timer->start();
    }

    // Saves the desktop stand-in around a box, shadow included.
    QString saveBoxShot(const DVBoxWindow *box, const QString &name)
    {
        QCoreApplication::processEvents();
        const QString path = dvtest::qShotsDir() + QLatin1Char('/') + name + QStringLiteral(".png");
        hub_->grab(box->geometry().adjusted(-40, -40, 40, 40)).save(path);
        return path;
    }

    QWidget *hub() { return hub_.get(); }
    BoxTestHub &recording() { return *recording_; }

    QString askedText;
    QString askedTitle;
    QMessageBox::Icon askedIcon = QMessageBox::NoIcon;
    QImage askedShot;

private:
    platform::FakeMonitorSource source_;
    std::unique_ptr<QWidget> hub_;
    std::unique_ptr<BoxTestHub> recording_;
};

// Box windows with a data folder of their own: box documents start empty and
// the process-wide save state is cleared.
class BoxDataTest : public BoxWindowTest {
protected:
    void SetUp() override
    {
        BoxWindowTest::SetUp();
        resetDataRootCacheForTest();
        DVBoxWinManager::resetSaveState();
        QDir().mkpath(userDataDir());
    }
    void TearDown() override
    {
        BoxWindowTest::TearDown();
        resetDataRootCacheForTest();
    }
};
