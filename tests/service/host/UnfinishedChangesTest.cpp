// A change whose record in the audit has no result (the service ended
// between the two, or the result line was lost) gets its result when the
// service next starts, saying what the store holds.
#include "ServiceTestFixture.h"
#include "platform/Firewall.h"
#include "platform/fs/Paths.h"
#include "platform/registry/Registry.h"
#include "service/host/UnfinishedChanges.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

// Points the firewall and registry stores at files below the test's own root, so the outcomes
// checked here depend on what a test puts there and not on rules or keys of the machine.
class UnfinishedChangesTest : public ServiceTest {
protected:
    void SetUp() override
    {
        ServiceTest::SetUp();
        env().setVar("DOVREL_FIREWALL_FILE", env().root() + "/state/firewall.json");
        env().setVar("DOVREL_REGISTRY_DIR", env().root() + "/state/registry");
    }
    // The local date as YYYYMMDD. tm_year counts from 1900 and tm_mon from 0, hence the additions:
    // 7 March 2025 is held as 125, 2, 7 and gives "20250307".
    static std::string today()
    {
        const std::time_t now = std::time(nullptr);
        std::tm tm {};
        localtime_r(&now, &tm);
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%04d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
        return buffer;
    }
    std::string auditFile() { return logDir() + "/audit-" + today() + ".log"; }
};

// Builds one audit line: time, level, thread, message, CRLF. The thread is written with a "t" in
// front, while UnfinishedChange::thread holds the bare number, so 10 here is "10" there.
std::string line(const char *time, int thread, const std::string &message)
{
    return std::string(time) + " [INFO ] [t" + std::to_string(thread) + "] " + message + "\r\n";
}

// Starts and results are paired by thread, not by adjacent lines: threads 10 and 11 interleave,
// and a failure closes a record just as "ok" does. Thread 14's record is closed by a line from
// thread 1, because a completion note names the day, time and thread of the start it answers.
TEST_F(UnfinishedChangesTest, RecordsWithoutAResultAreFound)
{
    const std::string text =
        // answered: nothing to say
        line("01:00:00.000", 10, "uid=0 pid=1 op=firewall.addRule name=\"a\" 开始") +
        line("01:00:00.001", 11, "uid=0 pid=2 op=registry.set hive=\"HKLM\" 开始") +
        line("01:00:00.002", 10, "uid=0 pid=1 op=firewall.addRule name=\"a\" ok") +
        line("01:00:00.003", 11, "uid=0 pid=2 op=registry.set hive=\"HKLM\" 失败：err=5 x") +
        // the run ended here: thread 12's record has no result, and the next
        // run's thread 12 starts a change of its own
        line("01:00:01.000", 12, "uid=0 pid=3 op=firewall.addRule name=\"lost\" 开始") +
        line("02:00:00.000", 12, "uid=0 pid=4 op=firewall.addRule name=\"next\" 开始") +
        line("02:00:00.001", 12, "uid=0 pid=4 op=firewall.addRule name=\"next\" ok") +
        // a caller's name that looks like a completion note completes nothing
        line("02:00:01.000", 13, "uid=0 pid=5 op=firewall.addRule name=\"x 补记：20000101 01:00:01.000 t12 y\" 开始") +
        // a record completed by an earlier start
        line("03:00:00.000", 14, "uid=0 pid=6 op=clean.exec 开始") +
        line("03:00:05.000", 1, "uid=0 pid=6 op=clean.exec 补记：D 03:00:00.000 t14 开始的更改未记录结果；x") +
        // cut off at the end of the file
        line("04:00:00.000", 15, "uid=0 pid=7 op=update.apply 开始");
    // "D" stands where a real day would. It comes back unchanged as change.day, and it is the day
    // named in the note that completes thread 14's record.
    const std::vector<UnfinishedChange> found = FindUnfinishedChanges({{"D", text}});
    std::vector<std::string> heads;
    for (const UnfinishedChange &change : found) {
        heads.push_back(change.day + " " + change.time + " t" + change.thread + " " + change.head);
    }
    // Three starts remain, in file order. Thread 12 appears once only: its later "ok" answers
    // name="next" and must not be credited to name="lost". Thread 13's head is returned whole,
    // with the note-like text still inside the quoted name.
    EXPECT_EQ(heads, (std::vector<std::string> {
                         "D 01:00:01.000 t12 uid=0 pid=3 op=firewall.addRule name=\"lost\"",
                         "D 02:00:01.000 t13 uid=0 pid=5 op=firewall.addRule name=\"x 补记：20000101 01:00:01.000 t12 y\"",
                         "D 04:00:00.000 t15 uid=0 pid=7 op=update.apply",
                     }));
}

// The store gets one rule and one value, then each record head is judged against it. For an
// addition, a matching entry means done, a missing one means not done, and one with other data
// leaves the result unknown. For a removal the sense is reversed: a missing entry means done.
TEST_F(UnfinishedChangesTest, TheOutcomeSaysWhatTheStoreHolds)
{
    platform::FirewallRule rule;
    // The quotes and the backslash are here because a record escapes them: R\DP is logged as
    // R\\DP. The lookup has to undo that before it compares names.
    rule.name = "Kept \"R\\DP\"";
    rule.localPorts = "3390";
    ASSERT_EQ(platform::Firewall::addRule(rule), platform::kOk);
    const std::string key = "SOFTWARE\\Policies\\Microsoft\\Windows\\Personalization";
    // The data 1 tells two rows apart: data=1 in the record matches the store, data=2 does not.
    ASSERT_EQ(platform::Registry::setDword(platform::Hive::LocalMachine, key, "NoLockScreen", 1), platform::kOk);
    struct Row {
        const char *why;
        std::string head;
        std::string outcome;
    };
    // Raw strings keep the backslashes exactly as a record holds them. The first row also writes
    // "kept" for the stored "Kept", and one key uses slashes for backslashes; both must still
    // match. In the cut row the ellipsis after the closing quote marks a shortened name, so it is
    // not looked up even though it reads as a whole one.
    const Row rows[] = {
        {"a rule that was made (its name escaped in the record)",
         R"(uid=0 pid=1 op=firewall.addRule name="kept \"R\\DP\"" port="3390")", "存储中有此规则"},
        {"a rule that was not", R"(uid=0 pid=1 op=firewall.addRule name="Lost")", "存储中没有此规则，更改未做"},
        {"a rule of that name that the change did not make (its port was to be another)",
         R"(uid=0 pid=1 op=firewall.addRule name="Kept \"R\\DP\"" port="3391")", "存储中此名的规则不是此更改所加，结果未知"},
        {"a rule removed", R"(uid=0 pid=1 op=firewall.removeRule name="Lost")", "存储中已没有此规则"},
        {"a value set", R"(uid=0 pid=1 op=registry.set hive="HKLM" key="SOFTWARE/Policies/Microsoft/Windows/Personalization" value="NoLockScreen" type="dword" data=1)",
         "存储中有此值"},
        {"a value there with data the change did not set",
         R"(uid=0 pid=1 op=registry.set hive="HKLM" key="SOFTWARE\\Policies\\Microsoft\\Windows\\Personalization" value="NoLockScreen" type="dword" data=2)",
         "存储中此值不是此更改所设，结果未知"},
        {"a value not set", R"(uid=0 pid=1 op=registry.set hive="HKLM" key="SOFTWARE\\Policies\\Microsoft\\Windows\\Personalization" value="Other")",
         "存储中没有此值，更改未做"},
        {"a key deleted", R"(uid=0 pid=1 op=registry.delete hive="HKLM" key="SOFTWARE\\Policies\\Microsoft\\Windows\\LanmanWorkstation")",
         "存储中已没有此键"},
        {"a cut name cannot be looked up", R"(uid=0 pid=1 op=firewall.addRule name="Kept"…)", "无法从存储判断是否已做"},
        {"a change no store keeps", R"(uid=0 pid=1 op=clean.exec ids="[1]")", "无法从存储判断是否已做"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(UnfinishedChangeOutcome(row.head), row.outcome);
    }
}

// A later record of the same rule or key means that what the store holds
// says nothing of the change; one of another thing does not.
TEST_F(UnfinishedChangesTest, ALaterChangeOfTheSameThingIsSeen)
{
    // The later lines for "a" and software/x are bare results without a start, so a result alone
    // is enough to count as a later change. B's own result also follows its start, but it belongs
    // to the same change and must not count.
    const std::string text =
        line("01:00:00.000", 10, "uid=0 pid=1 op=firewall.addRule name=\"A\" 开始") +
        line("01:00:01.000", 11, "uid=0 pid=1 op=firewall.addRule name=\"B\" 开始") +
        line("01:00:01.001", 11, "uid=0 pid=1 op=firewall.addRule name=\"B\" ok") +
        line("01:00:02.000", 12, "uid=0 pid=1 op=registry.set hive=\"HKLM\" key=\"SOFTWARE\\\\X\" value=\"v\" 开始") +
        line("01:00:03.000", 13, "uid=0 pid=1 op=firewall.removeRule name=\"a\" ok") +
        line("01:00:04.000", 14, "uid=0 pid=1 op=registry.delete hive=\"hklm\" key=\"software/x\" ok");
    const std::vector<std::pair<std::string, std::string>> days = {{"D", text}};
    struct Row {
        const char *why;
        UnfinishedChange change;
        bool later;
    };
    // Each change names its record by day, time and thread, copied from the text above. The
    // registry.delete line gives no value name, so deleting the key counts against any value set
    // in it. clean.exec names neither a rule nor a key, so no later line can match it.
    const Row rows[] = {
        {"a rule removed later, its name in other case",
         {"D", "01:00:00.000", "10", "uid=0 pid=1 op=firewall.addRule name=\"A\""}, true},
        {"a rule nothing touched later", {"D", "01:00:01.000", "11", "uid=0 pid=1 op=firewall.addRule name=\"B\""}, false},
        {"a key deleted later, written otherwise",
         {"D", "01:00:02.000", "12", "uid=0 pid=1 op=registry.set hive=\"HKLM\" key=\"SOFTWARE\\\\X\" value=\"v\""}, true},
        {"a change of no store", {"D", "01:00:00.000", "10", "uid=0 pid=1 op=clean.exec"}, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(ChangedAgainLater(days, row.change), row.later);
    }
}

// At start, each record without a result gets one, once: a second start
// finds them all completed.
TEST_F(UnfinishedChangesTest, TheStartWritesEachMissingResultOnce)
{
    GetSvcLogDir();
    // Written under today's name because the note quotes that day. The removal of "b" has its
    // result, which leaves one record open.
    dvtest::writeFile(auditFile(), line("01:00:00.000", 10, "uid=0 pid=1 op=firewall.addRule name=\"lost\" 开始") +
                                       line("01:00:00.500", 11, "uid=0 pid=2 op=firewall.removeRule name=\"b\" 开始") +
                                       line("01:00:00.600", 11, "uid=0 pid=2 op=firewall.removeRule name=\"b\" ok"));
    EXPECT_EQ(RecordUnfinishedChanges(), 1);
    const std::string text = dvtest::readFile(auditFile());
    // The search begins at "] " because the time and thread of the note's own line can't be known
    // beforehand. The original head is repeated before the note, and the outcome says the rule is
    // absent since this test never adds one.
    EXPECT_NE(text.find("] uid=0 pid=1 op=firewall.addRule name=\"lost\" 补记：" + today() +
                        " 01:00:00.000 t10 开始的更改未记录结果；存储中没有此规则，更改未做\r\n"),
              std::string::npos)
        << text;
    // The second call must take the first call's note as the result of thread 10's record. Equal
    // text shows that nothing was appended, not merely that 0 was returned.
    EXPECT_EQ(RecordUnfinishedChanges(), 0);
    EXPECT_EQ(dvtest::readFile(auditFile()), text);
}

} // namespace
