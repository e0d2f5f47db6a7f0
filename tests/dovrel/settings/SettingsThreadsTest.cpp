// Quitting joins the settings centre's worker threads: a job that may stop is
// asked to, a job writing a file finishes it, and nothing starts afterwards.
#include "dovrel/settings/SettingsThreads.h"
#include "support/TestEnv.h"
#include "support/QtWait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

class SettingsThreadsTest : public dvtest::TempEnvTest {
protected:
    void TearDown() override
    {
        // A test that fails half-way leaves nothing running for the next one.
        stopSettingsThreads(10000);
        settingsthreads_detail::resetAfterStop();
        dvtest::TempEnvTest::TearDown();
    }
};

TEST_F(SettingsThreadsTest, QuittingStopsWhatMayStopAndFinishesAWriteRequestedJustBefore)
{
    auto stopAsked = std::make_shared<std::atomic<bool>>(false);
    auto walkEnded = std::make_shared<std::atomic<bool>>(false);
    // A walk that would run for five minutes unless asked to stop.
    ASSERT_TRUE(startSettingsThread(
        [stopAsked, walkEnded] {
            QElapsedTimer timer;
            timer.start();
            while (!stopAsked->load() && timer.elapsed() < 300000) {
                QThread::msleep(2);
            }
            walkEnded->store(true);
        },
        [stopAsked] { stopAsked->store(true); }));
    // A save that takes a while and may not be cut short.
    const std::string saved = env().path("saved.json");
    ASSERT_TRUE(startSettingsThread([saved] {
        QThread::msleep(300);
        dvtest::writeFile(saved, "{\"kept\":true}");
    }));
    EXPECT_EQ(settingsThreadCount(), 2);

    // The stop's bound is shorter than the walk: only the stop request ends it in time.
    EXPECT_TRUE(stopSettingsThreads(60000));
    // Joined: both have ended by the time the stop returns.
    EXPECT_TRUE(stopAsked->load());
    EXPECT_TRUE(walkEnded->load());
    EXPECT_EQ(dvtest::readFile(saved), "{\"kept\":true}");
    EXPECT_EQ(settingsThreadCount(), 0);

    // After the stop nothing more runs.
    auto ran = std::make_shared<std::atomic<bool>>(false);
    EXPECT_FALSE(startSettingsThread([ran] { ran->store(true); }));
    QThread::msleep(50);
    EXPECT_FALSE(ran->load());
}

TEST_F(SettingsThreadsTest, AJobPastTheBoundIsKeptAndJoinedByTheNextStop)
{
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto ended = std::make_shared<std::atomic<bool>>(false);
    ASSERT_TRUE(startSettingsThread([release, ended] {
        while (!release->load()) {
            QThread::msleep(2);
        }
        ended->store(true);
    }));
    EXPECT_FALSE(stopSettingsThreads(50));
    EXPECT_FALSE(ended->load()) << "the stop returned at its bound while the job still ran";
    // Not detached: the book still holds the thread, so the program knows
    // something runs and the next stop joins it.
    EXPECT_EQ(settingsThreadCount(), 1);
    EXPECT_EQ(settingsthreads_detail::unjoinedThreadCount(), 1);
    release->store(true);
    EXPECT_TRUE(stopSettingsThreads(10000));
    EXPECT_TRUE(ended->load());
    EXPECT_EQ(settingsThreadCount(), 0);
    EXPECT_EQ(settingsthreads_detail::unjoinedThreadCount(), 0);
}

TEST_F(SettingsThreadsTest, AnEndedJobsThreadIsJoinedWithoutWaitingForTheNextJob)
{
    // Without a join, an ended thread keeps its stack until another job starts.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(startSettingsThread([] { QThread::msleep(5); }));
    }
    EXPECT_GE(settingsthreads_detail::unjoinedThreadCount(), 1);
    dvtest::waitWithEvents([] { return settingsthreads_detail::unjoinedThreadCount() == 0; });
    EXPECT_EQ(settingsthreads_detail::unjoinedThreadCount(), 0);
    EXPECT_EQ(settingsThreadCount(), 0);
}
