#include "dovrel/core/data/DataConfig.h"
#include "dovrel/core/theme/ThemeManager.h"
#include "support/ChildProcess.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

// A settings file whose typed value claims 2^31 list items: a new process of
// the program opens its store on it as it does at start, lives on, and keeps
// every other key (the value itself reads as its text).

namespace {

class DamagedSettingsStartTest : public dvtest::TempEnvTest {};

// Runs only as the child of ATypedValueThatClaimsTooMuchStopsNoStart.
TEST(DamagedSettingsChild, OpensTheStore)
{
    const char *file = std::getenv("DV_DAMAGED_SETTINGS_FILE");
    if (!file) {
        GTEST_SKIP() << "runs only as a child of ATypedValueThatClaimsTooMuchStopsNoStart";
    }
    ThemeManager theme;
    CDataConfig config(QString::fromUtf8(file), &theme);
    for (const QString &key : config.allKeys()) {
        std::printf("read: %s=%s\n", key.toUtf8().constData(),
                    config.value(key).toString().toLatin1().toHex().constData());
    }
}

TEST_F(DamagedSettingsStartTest, ATypedValueThatClaimsTooMuchStopsNoStart)
{
    const std::string file = env().dataHome() + "/Dovrel/dvconfig.dat";
    ASSERT_TRUE(dvtest::writeFile(file, "a=1\nk=@Variant(\\0\\0\\0\\x9\\x7f\\xff\\xff\\xff)\nz=2\n"));
    char self[4096] = {0};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    dvtest::ChildOptions options;
    options.env["DV_DAMAGED_SETTINGS_FILE"] = file;
    options.timeoutMs = 30000;
    const dvtest::ChildResult r =
        dvtest::runChild(self, {"--gtest_filter=DamagedSettingsChild.OpensTheStore"}, options);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("read: a=31\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("read: z=32\n"), std::string::npos) << r.out;
    const std::string asText = QByteArray("@Variant(\0\0\0\x09\x7f\xff\xff\xff)", 18).toHex().toStdString();
    EXPECT_NE(r.out.find("read: k=" + asText + "\n"), std::string::npos) << r.out;
}

} // namespace
