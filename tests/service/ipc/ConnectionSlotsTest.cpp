// The connection budgets: each user its share, a reserve that only root and
// administrators reach, and the strangers' budget apart from both.
#include "service/ipc/ConnectionSlots.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

CallerRights caller(std::uint32_t uid, bool full, bool admin, bool loggedOn)
{
    CallerRights c;
    c.known = true;
    c.uid = uid;
    c.full = full;
    c.admin = admin;
    c.loggedOn = loggedOn || admin;
    return c;
}

const char *name(TakeResult r)
{
    switch (r) {
    case TakeResult::Taken: return "taken";
    case TakeResult::Full: return "full";
    case TakeResult::UserFull: return "user full";
    default: return "stopped";
    }
}

TEST(ConnectionSlotsTest, NoUserCrowdsOutRootAndStrangersHaveTheirOwnBudget)
{
    ConnectionSlots slots {SlotLimits()};
    const CallerRights alice = caller(1000, false, false, true);
    const CallerRights bob = caller(1001, false, false, true);
    const CallerRights carol = caller(1002, false, false, true);
    const CallerRights admin = caller(1003, false, true, true);
    const CallerRights root = caller(0, true, false, false);
    const CallerRights stranger = caller(65534, false, false, false);
    struct Step {
        const CallerRights *who;
        const char *expected;
    };
    const Step steps[] = {
        {&alice, "taken"}, {&alice, "taken"}, {&alice, "taken"}, {&alice, "user full"}, // a share of 3
        {&bob, "taken"},   {&bob, "taken"},   {&bob, "taken"},                          // 6 of 8 in use
        {&carol, "full"},                                                               // 2 kept back
        {&stranger, "taken"}, {&stranger, "taken"}, {&stranger, "full"},                // their own 2
        {&admin, "taken"}, {&root, "taken"}, {&root, "full"},
    };
    std::vector<std::string> got, expected;
    for (const Step &step : steps) {
        got.push_back(name(slots.take(*step.who, 0)));
        expected.push_back(step.expected);
    }
    EXPECT_EQ(got, expected);
    EXPECT_EQ(slots.count(), 10);
    // A slot given back goes to whoever may use it.
    slots.release(alice);
    EXPECT_STREQ(name(slots.take(carol, 0)), "full"); // still only the reserve is free
    slots.release(admin);
    EXPECT_STREQ(name(slots.take(root, 0)), "taken");
    // Root is never held to a share of its own.
    ConnectionSlots onlyRoot {SlotLimits()};
    for (int i = 0; i < 8; ++i) {
        EXPECT_STREQ(name(onlyRoot.take(root, 0)), "taken");
    }
    onlyRoot.stop();
    EXPECT_STREQ(name(onlyRoot.take(root, 1000)), "stopped");
}

TEST(ConnectionSlotsTest, LookupsAreBoundedInAllAndPerUser)
{
    ConnectionSlots slots {SlotLimits()};
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(slots.beginLookup(1000)) << i;
    }
    EXPECT_FALSE(slots.beginLookup(1000)); // half of the 8 for one uid
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(slots.beginLookup(1001 + std::uint32_t(i))) << i;
    }
    EXPECT_FALSE(slots.beginLookup(2000)); // 8 in all
    slots.endLookup(1000);
    EXPECT_TRUE(slots.beginLookup(2000));
}

} // namespace
