/*
 * Checks which desktop program path the service takes as its client, and how it reads its own
 * registry values. The path helpers are tested on plain strings. The fixture tests write values
 * under the service key in the 64-bit view of the machine hive, then read them back through the
 * code under test, so each expectation depends on the writes before it.
 */
#include "ServiceTestFixture.h"
#include "platform/process/Process.h"
#include "platform/registry/Registry.h"
#include "service/ipc/ClientCheck.h"

#include <gtest/gtest.h>


namespace {

class ClientCheckTest : public ServiceTest {};

TEST(ClientPaths, SamePathAndDefault)
{
    EXPECT_TRUE(SamePath("/opt/dovrel/dovrel64", "/opt/dovrel/dovrel64"));
    EXPECT_FALSE(SamePath("/opt/dovrel/dovrel64", "/opt/Dovrel/dovrel64")); // paths are case-sensitive here
    // Paths are compared as text without normalising, so a doubled slash is already a mismatch.
    EXPECT_FALSE(SamePath("/opt/dovrel//dovrel64", "/opt/dovrel/dovrel64"));
    EXPECT_EQ(DefaultClientPath("/opt/dovrel"), "/opt/dovrel/dovrel64");
    EXPECT_EQ(DefaultClientPath("/opt/dovrel/"), "/opt/dovrel/dovrel64");
    // An empty folder adds no slash; otherwise the result would point at the root directory.
    EXPECT_EQ(DefaultClientPath(""), "dovrel64");
}

TEST_F(ClientCheckTest, RecordedClientOrTheDesktopProgramBesideTheService)
{
    const std::string exe = platform::ownExecutablePath();
    ASSERT_FALSE(exe.empty());
    // The fallback follows the running executable, here the test binary: /build/tests/run would
    // give /build/tests/dovrel64.
    const std::string fallback = exe.substr(0, exe.rfind('/')) + "/dovrel64";
    using platform::Registry;
    const auto hklm = platform::Hive::LocalMachine;
    const auto view = platform::RegView::View64;

    EXPECT_EQ(ReadClientPath(), fallback);
    ASSERT_EQ(Registry::setString(hklm, kServiceKey, kClientPathValue, "/opt/app/dovrel64", view), platform::kOk);
    EXPECT_EQ(ReadClientPath(), "/opt/app/dovrel64");
    // A value that exists but is empty counts as not recorded.
    ASSERT_EQ(Registry::setString(hklm, kServiceKey, kClientPathValue, "", view), platform::kOk);
    EXPECT_EQ(ReadClientPath(), fallback);
    ASSERT_EQ(Registry::setDword(hklm, kServiceKey, kClientPathValue, 1, view), platform::kOk);
    EXPECT_EQ(ReadClientPath(), fallback);
}

TEST_F(ClientCheckTest, CachedServiceValuesFollowEveryWrite)
{
    using platform::Registry;
    const auto hklm = platform::Hive::LocalMachine;
    const auto view = platform::RegView::View64;
    const char other[] = "AdminGroups";

    // Reading before the first write makes sure a remembered absence does not hide the value
    // written next.
    EXPECT_EQ(CachedServiceText(kClientPathValue), "");
    ASSERT_EQ(Registry::setString(hklm, kServiceKey, kClientPathValue, "/opt/a/dovrel64", view), platform::kOk);
    ASSERT_EQ(Registry::setString(hklm, kServiceKey, other, "staff", view), platform::kOk);
    EXPECT_EQ(CachedServiceText(kClientPathValue), "/opt/a/dovrel64");
    EXPECT_EQ(CachedServiceText(other), "staff");
    // A write of one value is seen at once, and the other value still reads right.
    ASSERT_EQ(Registry::setString(hklm, kServiceKey, other, "wheel", view), platform::kOk);
    EXPECT_EQ(CachedServiceText(other), "wheel");
    EXPECT_EQ(CachedServiceText(kClientPathValue), "/opt/a/dovrel64");
    ASSERT_EQ(Registry::setString(hklm, kServiceKey, kClientPathValue, "/opt/b/dovrel64", view), platform::kOk);
    EXPECT_EQ(CachedServiceText(kClientPathValue), "/opt/b/dovrel64");
    // Only text values count.
    ASSERT_EQ(Registry::setDword(hklm, kServiceKey, other, 1, view), platform::kOk);
    EXPECT_EQ(CachedServiceText(other), "");
    // The last text was /opt/b/dovrel64, so a cache that missed the deletion would still return
    // it.
    ASSERT_EQ(Registry::deleteValue(hklm, kServiceKey, kClientPathValue, view), platform::kOk);
    EXPECT_EQ(CachedServiceText(kClientPathValue), "");
}

} // namespace
