/*
 * Drives GroupPolicy objects through open, edit, save and reopen, and checks the registry beside
 * them. An edit stays inside the object until save() is called for its section; that writes the
 * section's file and applies it to a hive, Machine to LocalMachine and User to CurrentUser. A
 * second object opened later starts from the saved files, so deletions made there reach the
 * registry at its own save.
 */
#include "platform/fs/Paths.h"
#include "platform/registry/GroupPolicy.h"
#include "platform/registry/Registry.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

class GroupPolicyTest : public dvtest::TempEnvTest {};

const char *const kPolicyKey = "Software\\Policies\\Test";

} // namespace

TEST_F(GroupPolicyTest, SaveWritesTheSectionAndAppliesItLikeARefresh)
{
    GroupPolicy gpo;
    EXPECT_EQ(gpo.setValue(GpoSection::Machine, kPolicyKey, "A", RegValue::fromDword(1)), kInvalidParameter); // not open
    ASSERT_EQ(gpo.open(), kOk);
    EXPECT_EQ(GroupPolicy::sectionFilePath(GpoSection::Machine), env().registryDir() + "/GroupPolicy/Machine.json");

    ASSERT_EQ(gpo.setValue(GpoSection::Machine, kPolicyKey, "A", RegValue::fromDword(1)), kOk);
    ASSERT_EQ(gpo.setValue(GpoSection::Machine, std::string(kPolicyKey) + "\\Sub", "B", RegValue::fromString("x")), kOk);
    ASSERT_EQ(gpo.setValue(GpoSection::User, kPolicyKey, "U", RegValue::fromDword(7)), kOk);
    std::uint32_t dword = 0;
    EXPECT_EQ(Registry::getDword(Hive::LocalMachine, kPolicyKey, "A", dword), kFileNotFound); // not saved yet

    ASSERT_EQ(gpo.save(GpoSection::Machine), kOk);
    ASSERT_EQ(gpo.save(GpoSection::User), kOk);
    EXPECT_TRUE(isRegularFile(GroupPolicy::sectionFilePath(GpoSection::User)));
    ASSERT_EQ(Registry::getDword(Hive::LocalMachine, kPolicyKey, "A", dword), kOk);
    EXPECT_EQ(dword, 1u);
    ASSERT_EQ(Registry::getDword(Hive::CurrentUser, kPolicyKey, "U", dword), kOk);
    EXPECT_EQ(dword, 7u);
    // Sub was set in the Machine section alone, so it must not turn up in the user's hive.
    EXPECT_FALSE(Registry::keyExists(Hive::CurrentUser, std::string(kPolicyKey) + "\\Sub"));

    // A later object reads the sections back; a value removed there leaves the registry at the next save.
    GroupPolicy again;
    ASSERT_EQ(again.open(), kOk);
    std::size_t values = 0, keys = 0;
    ASSERT_EQ(again.queryKey(GpoSection::Machine, kPolicyKey, values, keys), kOk);
    // Only the key's direct content counts: A is the one value and Sub the one sub-key, while B, a
    // level further down, is left out.
    EXPECT_EQ(values, 1u);
    EXPECT_EQ(keys, 1u);
    EXPECT_EQ(again.deleteKey(GpoSection::Machine, kPolicyKey), kAccessDenied); // it has a sub-key
    // SUB and b find Sub and B, as names match without case. The same delete in the stored
    // spelling then finds nothing.
    ASSERT_EQ(again.deleteValue(GpoSection::Machine, std::string(kPolicyKey) + "\\SUB", "b"), kOk);
    EXPECT_EQ(again.deleteValue(GpoSection::Machine, std::string(kPolicyKey) + "\\Sub", "B"), kFileNotFound);
    ASSERT_EQ(again.deleteKey(GpoSection::Machine, std::string(kPolicyKey) + "\\Sub"), kOk);
    ASSERT_EQ(again.save(GpoSection::Machine), kOk);
    EXPECT_FALSE(Registry::keyExists(Hive::LocalMachine, std::string(kPolicyKey) + "\\Sub"));
    EXPECT_EQ(Registry::getDword(Hive::LocalMachine, kPolicyKey, "A", dword), kOk);
}

TEST_F(GroupPolicyTest, RestoreUndoesChangesAndABrokenSectionIsMovedAside)
{
    const std::string file = GroupPolicy::sectionFilePath(GpoSection::Machine);
    // Has to be in place before open(), which is where the section file gets read.
    dvtest::writeFile(file, "{ not json");
    GroupPolicy gpo;
    ASSERT_EQ(gpo.open(), kOk);
    EXPECT_TRUE(isRegularFile(file + ".corrupt"));
    EXPECT_FALSE(gpo.keyExists(GpoSection::Machine, kPolicyKey));

    // Taken while the section is empty, so restoring it must remove the key itself and not only
    // the value A.
    const std::string before = gpo.snapshot(GpoSection::Machine);
    ASSERT_EQ(gpo.setValue(GpoSection::Machine, kPolicyKey, "A", RegValue::fromDword(1)), kOk);
    EXPECT_TRUE(gpo.keyExists(GpoSection::Machine, kPolicyKey));
    ASSERT_EQ(gpo.restore(GpoSection::Machine, before), kOk);
    EXPECT_FALSE(gpo.keyExists(GpoSection::Machine, kPolicyKey));
    EXPECT_EQ(gpo.restore(GpoSection::Machine, "garbage"), kInvalidData);
}
