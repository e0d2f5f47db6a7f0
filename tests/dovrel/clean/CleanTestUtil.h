#pragma once
// Small builders for the cleaning tests: files with sizes and ages, rules.
#include "dovrel/clean/CleanRules.h"
#include "dovrel/core/data/DataRoot.h"
#include "support/TestEnv.h"

#include <string>

namespace cleantest {

// A fresh environment per test whose data folder follows it: the core keeps
// the data folder it found first, so the cache is dropped on both ends.
// Running programs are looked for among this test's own child processes
// only: programs that tests running beside it start must not decide it.
class CleanEnvTest : public dvtest::TempEnvTest {
protected:
    void SetUp() override
    {
        dvtest::TempEnvTest::SetUp();
        resetDataRootCacheForTest();
        installChildProcessProbe();
    }
    void TearDown() override
    {
        removeChildProcessProbe();
        resetDataRootCacheForTest();
        dvtest::TempEnvTest::TearDown();
    }

private:
    static void installChildProcessProbe();
    static void removeChildProcessProbe();
};

// Writes `size` bytes to the file (parents created).
void makeFile(const std::string &path, size_t size);

// Sets the file's last write time to `hours` hours ago (links not followed).
void setAgeHours(const std::string &path, double hours);

bool exists(const std::string &path);

// A rule with one ABS root and the given targets.
dvclean::CleanRule absRule(const std::string &root, const QStringList &targets = QStringList());

} // namespace cleantest
