#pragma once
// A to-do manager on a real database in the temporary data folder, with the
// wall clock fixed by the test and the settings file shared by the process.
#include "TodoStoreTestSupport.h"

#include "dovrel/core/base/WallClock.h"
#include "dovrel/core/data/DataConfig.h"
#include "dovrel/core/screens/ScreenList.h"
#include "dovrel/todo/manager/DVTodoManager.h"

#include <QDateTime>

#include <memory>

namespace todotest {

// The fixed wall clock.
inline std::int64_t &clockNow()
{
    static std::int64_t now = 0;
    return now;
}

inline std::int64_t fixedClock()
{
    return clockNow();
}

// Unix seconds of a local date and time in the test's zone.
inline std::int64_t localTime(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime).toSecsSinceEpoch();
}

inline QString localText(std::int64_t seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime).toString(QStringLiteral("yyyy-MM-dd ddd HH:mm"));
}

class ManagerTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        clockNow() = localTime(2026, 3, 10, 10, 0);
        setWallClockForTest(&fixedClock);
        dataConfig()->remove(QStringLiteral("settings/todo_default_tags_created"));
        dataConfig()->setValue(QStringLiteral("settings/todo_reminder_enable"), true);
        DVTodoManager::resetSaveStateForTest();
    }
    void TearDown() override
    {
        manager.reset();
        setWallClockForTest(nullptr);
        StoreTest::TearDown();
    }

    DVTodoManager &start()
    {
        manager = std::make_unique<DVTodoManager>(&owner);
        return *manager;
    }
    // Destroys the manager (which saves) and starts a new one.
    DVTodoManager &restart()
    {
        manager.reset();
        return start();
    }
    std::string firstList() const { return manager->Lists().front().list_id; }

    QObject owner;
    std::unique_ptr<DVTodoManager> manager;
};

} // namespace todotest
