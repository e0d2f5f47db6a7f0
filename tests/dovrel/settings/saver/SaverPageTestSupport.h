/*
 * Lets a page test run with no network, no installed screen saver and no real update. SetUp points
 * the program operations at one shared FakeProgram and the store factory at FakeSaverStore, so a
 * test fills in the fake's fields, drives the page, then reads the counters. openPage must come
 * before showSaverRow, which uses the window it stored. Store requests finish only when the test
 * calls the callback kept in store_.
 */
#pragma once
// What the screen-saver page tests share: a settings centre over a private
// data folder and registry, a fake online store the test answers by hand,
// fake program operations and a fake screen-saver program that records its
// arguments.
#include "SettingsTestSupport.h"

#include "dovrel/core/data/DataRoot.h"
#include "dovrel/settings/DeskSettingsDlg.h"
#include "dovrel/settings/system/HkcuValues.h"
#include "dovrel/settings/SettingsHelpers.h"
#include "dovrel/settings/saver/LockScreenSwitch.h"
#include "dovrel/settings/saver/SaverProgramAccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QPointer>
#include <QTest>

#include <atomic>

namespace saverpagetest {

// The online store: every request waits until the test answers it.
class FakeSaverStore : public saver_store::Store {
public:
    using ListDone = std::function<void(bool ok, const QVector<saver_store::Preset> &presets, const QString &error)>;
    using Progress = std::function<void(int done, int total)>;
    using Done = std::function<void(bool ok, const QString &error)>;

    void fetchPresets(ListDone done) override
    {
        ++lists;
        // Only the newest request is kept: a second one replaces the callback, and the first can
        // then no longer be answered.
        pendingList = std::move(done);
    }
    void downloadPreset(const saver_store::Preset &preset, Progress progress, Done done) override
    {
        downloads << preset.id;
        pendingProgress = std::move(progress);
        pendingDownload = std::move(done);
    }
    int lists = 0;
    QStringList downloads;
    // Empty until the matching request arrives; calling an empty std::function throws, so check
    // that the request was made first.
    ListDone pendingList;
    Progress pendingProgress;
    Done pendingDownload;
};

// What the fake program operations answer and saw.
struct FakeProgram {
    QString path;
    QString version;
    bool fetchOk = true;
    QString fetchError;
    QString online;
    bool updateOk = true;
    QString updateError;
    // Atomic, so a worker thread may count while the test reads. The plain fields above have no
    // such guard and should be set before the operation starts.
    std::atomic<int> fetches{0};
    std::atomic<int> updates{0};
};

inline FakeProgram &fakeProgram()
{
    static FakeProgram program;
    return program;
}

class SaverPageTest : public settingstest::SettingsCentreTest {
public:
    void SetUp() override
    {
        settingstest::SettingsCentreTest::SetUp();
        resetDataRootCacheForTest();
        QDir().mkpath(dataRoot());
        FakeProgram &p = fakeProgram();
        // The shared object outlives each test, so every field is reset here. The atomic members
        // rule out assigning a fresh FakeProgram over it.
        p.path.clear();
        p.version.clear();
        p.fetchOk = true;
        p.fetchError.clear();
        p.online.clear();
        p.updateOk = true;
        p.updateError.clear();
        p.fetches = 0;
        p.updates = 0;
        SaverProgramAccess &access = saverProgramAccess();
        access.locateProgram = [] { return fakeProgram().path; };
        access.fileVersion = [](const QString &) { return fakeProgram().version; };
        access.fetchProgramVersion = [](saver_store::ProgramVersion *out, QString *error) {
            FakeProgram &f = fakeProgram();
            ++f.fetches;
            // Filled in even when the fetch is set to fail, so only the return value tells the
            // outcome.
            out->version = f.online;
            if (!f.fetchOk && error) {
                *error = f.fetchError;
            }
            return f.fetchOk;
        };
        access.updateProgram = [](const QString &, const saver_store::ProgramVersion &, QString *error) {
            FakeProgram &f = fakeProgram();
            // Counts the call but leaves the version field alone: after a successful update the
            // old version is still reported unless the test changes it.
            ++f.updates;
            if (!f.updateOk && error) {
                *error = f.updateError;
            }
            return f.updateOk;
        };
        setSaverStoreFactory([this] {
            auto *store = new FakeSaverStore;
            // The page may delete its store; the QPointer then turns null instead of dangling.
            store_ = store;
            return store;
        });
    }

    void TearDown() override
    {
        resetSaverProgramAccess();
        // The factory captured this fixture, so it must not outlive it.
        setSaverStoreFactory(nullptr);
        setLockScreenServiceClient(nullptr);
        setElevationProbe(nullptr);
        DeskSettingsDlg::setFolderPicker(nullptr);
        settingstest::SettingsCentreTest::TearDown();
        // Reset again after the base teardown, so no root cached up to then reaches the next test.
        resetDataRootCacheForTest();
    }

    DeskSettingsDlg *openPage()
    {
        dlg_ = showSettingsCenter(nullptr);
        return dlg_->deskSettings;
    }

    // Shows the window on the screen-saver row (the first show loads the online parts).
    void showSaverRow(DeskSettingsDlg *page)
    {
        dlg_->exec();
        dlg_->navList->setCurrentItem(page->saverRow());
        QApplication::processEvents();
    }

    // A fake screen-saver program that appends its arguments to `log`.
    QString makeFakeSaver(const QString &log)
    {
        const QString path = QString::fromStdString(env().path("bin/Glimra"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // Each run adds one line, its arguments joined by spaces: a and b give "a b". The log path
        // stands in single quotes, so it must contain none.
        file.write(QStringLiteral("#!/bin/sh\necho \"$@\" >> '%1'\n").arg(log).toUtf8());
        // Closed before use, since Linux refuses to execute a file still open for writing.
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }

    static void writeBytes(const QString &path, int bytes)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        // A failed assertion leaves only this helper; the calling test runs on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(bytes, 'x'));
    }

    static QString saverValue(const char *name)
    {
        return dovrel::readHkcuString(QStringLiteral("Software\\VXGlimra"), QLatin1String(name));
    }
    static QString desktopValue(const char *name)
    {
        return dovrel::readHkcuString(QStringLiteral("Control Panel\\Desktop"), QLatin1String(name));
    }

    BoxSettingsDlg *dlg_ = nullptr;
    QPointer<FakeSaverStore> store_;
};

} // namespace saverpagetest
