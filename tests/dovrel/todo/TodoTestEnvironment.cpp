// Process-wide set-up of the to-do tests: a time zone with daylight saving
// (as a rule, so no zone files are needed) and the settings store opened once
// in the process's own folder, so that every test finds it writable.
#include "dovrel/core/data/DataConfig.h"
#include "dovrel/core/data/DataRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

class TodoProcessEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        tzset();
        resetDataRootCacheForTest();
        dataConfig();
        resetDataRootCacheForTest();
    }
};

const auto *const g_environment = ::testing::AddGlobalTestEnvironment(new TodoProcessEnvironment);

} // namespace
