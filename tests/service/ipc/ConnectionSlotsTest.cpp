// The connection budgets: each user its share, a reserve that only root and
// administrators reach, and the strangers' budget apart from both.
#include "service/ipc/ConnectionSlots.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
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

// The callers the tests speak of: three users, an administrator, root and a
// stranger who is not logged on.
const CallerRights alice = caller(1000, false, false, true);
const CallerRights bob = caller(1001, false, false, true);
const CallerRights carol = caller(1002, false, false, true);
const CallerRights admin = caller(1003, false, true, true);
const CallerRights root = caller(0, true, false, false);
const CallerRights stranger = caller(65534, false, false, false);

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

// What a caller is answered when it asks for a slot, after the slots named
// in `held` are taken; a waiting answer would come only after a minute.
TEST(ConnectionSlotsTest, RefusalsComeAtOnceAndRootAlwaysHasASlot)
{
    struct Row {
        const char *why;
        std::vector<const CallerRights *> held;
        const CallerRights *asking;
        const char *expected;
    };
    const Row rows[] = {
        // Its own limit is told first, even with the room full: only its own
        // clients could free those slots, so there is nothing to wait for.
        {"uid at its own limit, room full", {&alice, &alice, &alice, &bob, &bob, &bob, &root, &root}, &alice,
         "user full"},
        {"uid at its own limit, room free", {&alice, &alice, &alice}, &alice, "user full"},
        // An administrator reaches the reserve but not root's own slot.
        {"two users at 3, an administrator asks", {&alice, &alice, &alice, &bob, &bob, &bob}, &admin, "taken"},
        {"two users at 3, an administrator holds 1 and asks again",
         {&alice, &alice, &alice, &bob, &bob, &bob, &admin}, &admin, "full"},
        {"two users at 3, an administrator holds 1, root asks", {&alice, &alice, &alice, &bob, &bob, &bob, &admin},
         &root, "taken"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.why);
        ConnectionSlots slots {SlotLimits()};
        for (const CallerRights *who : row.held) {
            ASSERT_STREQ(name(slots.take(*who, 0)), "taken");
        }
        const auto start = std::chrono::steady_clock::now();
        const bool full = std::string(row.expected) == "full";
        EXPECT_STREQ(name(slots.take(*row.asking, full ? 0 : 60000)), row.expected);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    }
}

TEST(ConnectionSlotsTest, AUidThatKeepsBeingRefusedWaitsForNothing)
{
    SlotLimits limits;
    limits.busyWindowMs = 3600 * 1000; // the window does not end during the test
    ConnectionSlots slots {limits};
    EXPECT_FALSE(slots.beginSlotWait(stranger)); // strangers never wait
    // A uid waits with at most 2 threads, all of them with 6; root's waits
    // are a queue of their own without a cap.
    EXPECT_TRUE(slots.beginSlotWait(alice));
    EXPECT_TRUE(slots.beginSlotWait(alice));
    EXPECT_FALSE(slots.beginSlotWait(alice));
    for (std::uint32_t uid = 2000; uid < 2004; ++uid) {
        EXPECT_TRUE(slots.beginSlotWait(caller(uid, false, false, true))) << uid;
    }
    EXPECT_FALSE(slots.beginSlotWait(bob));
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(slots.beginSlotWait(root)) << i;
    }
    for (int i = 0; i < 100; ++i) {
        slots.endSlotWait(root);
    }
    slots.endSlotWait(alice);
    slots.endSlotWait(alice);
    // Three busy replies and alice is refused at once; bob and root are not.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(slots.refusedAtOnce(alice)) << i;
        slots.noteBusy(alice);
        slots.noteBusy(root);
    }
    EXPECT_TRUE(slots.refusedAtOnce(alice));
    EXPECT_FALSE(slots.beginSlotWait(alice));
    EXPECT_FALSE(slots.refusedAtOnce(bob));
    EXPECT_FALSE(slots.refusedAtOnce(root));
    // Once the window is over it may wait again.
    SlotLimits shortWindow;
    shortWindow.busyWindowMs = 1;
    ConnectionSlots later {shortWindow};
    for (int i = 0; i < 3; ++i) {
        later.noteBusy(alice);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(later.refusedAtOnce(alice));
    EXPECT_TRUE(later.beginSlotWait(alice));
}

// While root waits for a slot, a slot that frees is root's: no other caller
// takes it, however quickly it asks.
TEST(ConnectionSlotsTest, ASlotThatFreesWhileRootWaitsIsRoots)
{
    ConnectionSlots slots {SlotLimits()};
    for (const CallerRights *who : {&alice, &alice, &alice, &bob, &bob, &bob, &root, &root}) {
        ASSERT_STREQ(name(slots.take(*who, 0)), "taken");
    }
    ASSERT_STREQ(name(slots.take(root, 0)), "full");
    ASSERT_TRUE(slots.beginSlotWait(root));
    TakeResult rootGot = TakeResult::Full;
    std::thread waiting([&] {
        rootGot = slots.take(root, 60000);
        slots.endSlotWait(root);
    });
    slots.release(alice);
    slots.release(bob);
    // Two slots are free, one of them held for root while it waits: a user
    // sees no room (6 in use, 1 held, 2 kept back).
    EXPECT_STREQ(name(slots.take(carol, 0)), "full");
    waiting.join();
    EXPECT_STREQ(name(rootGot), "taken");
    // Root has it; the one slot left is root's own.
    EXPECT_STREQ(name(slots.take(carol, 0)), "full");
    EXPECT_STREQ(name(slots.take(admin, 0)), "full");
    EXPECT_STREQ(name(slots.take(root, 0)), "taken");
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
