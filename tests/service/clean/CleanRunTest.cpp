// clean.scan and clean.exec through the dispatcher, on trees inside the
// test's emulated Windows folder, and the guarded delete under them.
#include "SvcCleanTestBase.h"
#include "service/clean/CleanOps.h"
#include "service/clean/CleanRun.h"
#include "platform/process/ChildStop.h"
#include "shared/pipe/PipeEnvelope.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Checks cleaning rules by laying out files of chosen size and age, running a scan or a delete,
// and comparing the counters with what is left on disk. Most tests send requests; the budget
// parser, the rule runner and the guarded delete are called directly where a test needs its own
// clock, rule or root. Where both run on one tree the scan comes first, because it must leave the
// files in place for the delete. Ages are in seconds, hence this constant, and a negative age puts
// a file in the future.
constexpr long kHour = 3600;

class CleanRunTest : public SvcCleanTest {
protected:
    // The one record of a single-rule request.
    Json::Value run(const char *op, const std::string &id)
    {
        const Json::Value reply = request(op, R"({"rules":[")" + id + R"("]})");
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function
        // returning void.
        EXPECT_TRUE(reply["ok"].asBool()) << reply;
        EXPECT_EQ(reply["data"]["rules"].size(), 1u) << reply;
        return reply["data"]["rules"][0];
    }
    Json::Value scan(const std::string &id) { return run("clean.scan", id); }
    Json::Value exec(const std::string &id) { return run("clean.exec", id); }

    // For link targets and files that no rule covers, so their survival shows that a delete kept
    // to its own tree.
    std::string outside(const std::string &rel) { return env().root() + "/outside/" + rel; }
};

TEST_F(CleanRunTest, RequestArguments)
{
    struct Case {
        const char *args;
        unsigned err;
        const char *msg;
    };
    // Builds a request naming the same rule n times: n = 2 gives
    // {"rules":["win.temp","win.temp"]}.
    const auto repeated = [](int n) {
        std::string args = R"({"rules":[)";
        for (int i = 0; i < n; ++i) {
            args += std::string(i ? "," : "") + "\"win.temp\"";
        }
        return args + "]}";
    };
    // The table below keeps only a pointer into this string, so it has to outlive the table. 17
    // ids is one more than the 16 accepted further down.
    const std::string tooMany = repeated(17);
    const Case cases[] = {
        {"{}", 87, "rules must be a non-empty array of rule ids"},
        {R"({"rules":[]})", 87, "rules must be a non-empty array of rule ids"},
        {R"({"rules":"win.temp"})", 87, "rules must be a non-empty array of rule ids"},
        {R"({"rules":{"a":"win.temp"}})", 87, "rules must be a non-empty array of rule ids"},
        {tooMany.c_str(), 87, "too many rules"},
        {R"({"rules":["nope",5]})", 1168, "no known rules"},
        {R"({"rules":["win.temp"],"budget_ms":"abc"})", 13, "handler exception: "},
    };
    for (const char *op : {"clean.scan", "clean.exec"}) {
        for (const Case &c : cases) {
            const Json::Value reply = request(op, c.args);
            EXPECT_FALSE(reply["ok"].asBool()) << op << c.args;
            EXPECT_EQ(reply["err"].asUInt(), c.err) << op << c.args;
            // A starts-with check: rfind from position 0 can match only at the beginning. It
            // leaves the text after "handler exception: " open.
            EXPECT_EQ(reply["msg"].asString().rfind(c.msg, 0), 0u) << op << c.args << reply;
            EXPECT_FALSE(reply.isMember("data"));
        }
    }

    // Unknown ids and values that are not strings are dropped as long as one known rule remains,
    // and the records keep the order of the request. With none left the request fails, as in the
    // table above.
    Json::Value reply = request("clean.scan", R"({"rules":["win.temp","nope",7,"win.logs"]})");
    ASSERT_TRUE(reply["ok"].asBool()) << reply;
    ASSERT_EQ(reply["data"]["rules"].size(), 2u);
    EXPECT_EQ(reply["data"]["rules"][0]["id"].asString(), "win.temp");
    EXPECT_EQ(reply["data"]["rules"][1]["id"].asString(), "win.logs");
    reply = request("clean.scan", repeated(16));
    ASSERT_TRUE(reply["ok"].asBool()) << reply;
    EXPECT_EQ(reply["data"]["rules"].size(), 16u); // the same id runs each time it is named
    // Nothing has been created for this rule yet, so each counter must be present as a number and
    // be 0, not be left out.
    const Json::Value record = reply["data"]["rules"][0];
    for (const char *key : {"bytes", "files", "removed_bytes", "removed_files", "skip_in_use", "skip_denied",
                            "skip_reparse", "skip_old", "skip_other"}) {
        EXPECT_TRUE(record[key].isUInt64() && record[key].asUInt64() == 0) << key;
    }
    EXPECT_TRUE(record["partial"].isBool());
    EXPECT_TRUE(record["timed_out"].isBool());

    struct Budget {
        const char *args;
        int scan;
        int exec;
    };
    // A value out of range falls back to the default instead of being clamped. A scan takes 1 to
    // 60000, otherwise 8000; a delete takes 1 to 300000, otherwise 120000. So 60001 gives 8000 for
    // a scan but stays 60001 for a delete.
    const Budget budgets[] = {
        {"{}", 8000, 120000},           {R"({"budget_ms":0})", 8000, 120000},
        {R"({"budget_ms":-5})", 8000, 120000}, {R"({"budget_ms":1})", 1, 1},
        {R"({"budget_ms":60000})", 60000, 60000}, {R"({"budget_ms":60001})", 8000, 60001},
        {R"({"budget_ms":300000})", 8000, 300000}, {R"({"budget_ms":300001})", 8000, 120000},
        {R"({"budget_ms":null})", 8000, 120000},
    };
    for (const Budget &b : budgets) {
        Json::Value args;
        ASSERT_TRUE(ParseJsonText(b.args, args));
        EXPECT_EQ(CleanBudgetArg(args, false), b.scan) << b.args;
        EXPECT_EQ(CleanBudgetArg(args, true), b.exec) << b.args;
    }
}

TEST_F(CleanRunTest, AgesAroundTheMinimumAndTheTotals)
{
    // The margin of a minute on each side of 24 hours keeps the result steady while time passes
    // between creating the files and scanning them.
    makeFile(w("Temp/old"), 100, 24 * kHour + 60);
    makeFile(w("Temp/young"), 200, 24 * kHour - 60);
    makeFile(w("Temp/future"), 300, -kHour);
    // This rule's limit lies between 167 and 169 hours, so the dump here qualifies and the
    // minidump below does not.
    makeFile(w("MEMORY.DMP"), 50, 169 * kHour);
    makeFile(w("Minidump/m1"), 60, 167 * kHour);

    Json::Value reply = request("clean.scan", R"({"rules":["win.temp","win.memdump"]})");
    ASSERT_TRUE(reply["ok"].asBool()) << reply;
    const Json::Value temp = reply["data"]["rules"][0];
    EXPECT_EQ(temp["files"].asUInt64(), 1u);
    EXPECT_EQ(temp["bytes"].asUInt64(), 100u);
    // Despite its name the counter holds files that are not old enough; a modification time in the
    // future counts as too young.
    EXPECT_EQ(temp["skip_old"].asUInt64(), 2u); // young and future
    // 100 from Temp/old and 50 from MEMORY.DMP, summed over both rules.
    EXPECT_EQ(reply["data"]["total_bytes"].asUInt64(), 150u);
    EXPECT_EQ(reply["data"]["total_files"].asUInt64(), 2u);
    EXPECT_TRUE(exists(w("Temp/old")));

    reply = request("clean.exec", R"({"rules":["win.temp","win.memdump"]})");
    ASSERT_TRUE(reply["ok"].asBool()) << reply;
    EXPECT_EQ(reply["data"]["total_removed_bytes"].asUInt64(), 150u);
    EXPECT_EQ(reply["data"]["total_removed_files"].asUInt64(), 2u);
    EXPECT_FALSE(exists(w("Temp/old")));
    EXPECT_FALSE(exists(w("MEMORY.DMP")));
    EXPECT_TRUE(exists(w("Temp/young")));
    EXPECT_TRUE(exists(w("Temp/future")));
    EXPECT_TRUE(exists(w("Minidump/m1")));
    EXPECT_NE(logText().find("clean.exec win.temp: removed=100 bytes, 1 files, in_use=0, denied=0"),
              std::string::npos);
    EXPECT_NE(logText().find("clean.exec win.memdump: removed=50 bytes, 1 files, in_use=0, denied=0"),
              std::string::npos);
}

// All the link targets are old enough to be deleted, so only the handling of links can save them.
TEST_F(CleanRunTest, LinksAreNeitherFollowedNorDeleted)
{
    makeFile(outside("keep/inner"), 10, 200 * kHour);
    makeFile(outside("target"), 10, 200 * kHour);
    makeFile(w("Temp/real"), 7, 200 * kHour);
    ASSERT_TRUE(platform::makeDirs(w("Temp")));
    ASSERT_EQ(::symlink(outside("keep").c_str(), w("Temp/dirlink").c_str()), 0);
    ASSERT_EQ(::symlink(outside("target").c_str(), w("Temp/filelink").c_str()), 0);
    ASSERT_EQ(::symlink("/nonexistent", w("Temp/dangling").c_str()), 0);

    Json::Value r = scan("win.temp");
    EXPECT_EQ(r["files"].asUInt64(), 1u);
    // The link to a file and the dangling one are left in place as well, but do not show up in
    // this counter.
    EXPECT_EQ(r["skip_reparse"].asUInt64(), 1u); // the folder link only
    r = exec("win.temp");
    EXPECT_EQ(r["removed_files"].asUInt64(), 1u);
    EXPECT_EQ(r["skip_reparse"].asUInt64(), 1u);
    // The dangling link has no target, so the check holds for it only if exists looks at the link
    // itself.
    for (const std::string &path : {w("Temp/dirlink"), w("Temp/filelink"), w("Temp/dangling"), outside("keep/inner"),
                                    outside("target")}) {
        EXPECT_TRUE(exists(path)) << path;
    }

    // A rule path that is itself a link counts once and nothing else.
    ASSERT_TRUE(platform::makeDirs(w("SoftwareDistribution")));
    // Here the link replaces the folder the rule starts from, so the run has to refuse it before
    // listing anything.
    ASSERT_EQ(::symlink(outside("keep").c_str(), w("SoftwareDistribution/Download").c_str()), 0);
    r = exec("win.update.cache");
    EXPECT_EQ(r["skip_reparse"].asUInt64(), 1u);
    EXPECT_EQ(r["files"].asUInt64(), 0u);
    EXPECT_EQ(r["removed_files"].asUInt64(), 0u);
    EXPECT_TRUE(exists(outside("keep/inner")));
}

// The delete request carries only rule ids, so nothing found by the scan is passed on. The delete
// looks at each entry again and meets the link.
TEST_F(CleanRunTest, AFileSwappedForALinkAfterTheScanIsNotDeleted)
{
    makeFile(w("SoftwareDistribution/Download/pkg"), 10);
    makeFile(outside("precious"), 10);
    EXPECT_EQ(scan("win.update.cache")["files"].asUInt64(), 1u);
    ASSERT_EQ(::unlink(w("SoftwareDistribution/Download/pkg").c_str()), 0);
    ASSERT_EQ(::symlink(outside("precious").c_str(), w("SoftwareDistribution/Download/pkg").c_str()), 0);
    const Json::Value r = exec("win.update.cache");
    EXPECT_EQ(r["removed_files"].asUInt64(), 0u);
    EXPECT_TRUE(exists(outside("precious")));
    EXPECT_TRUE(exists(w("SoftwareDistribution/Download/pkg")));
}

TEST_F(CleanRunTest, SafeDeleteInRootKeepsToTheRoot)
{
    const std::string root = w("Temp");
    makeFile(root + "/plain");
    makeFile(outside("victim"));
    makeFile(root + "/sub/victim");
    ASSERT_EQ(::symlink(outside("victim").c_str(), (root + "/link").c_str()), 0);
    // Starts as true so that the first call has to clear it; a refusal that left it alone would
    // fail the check.
    bool deleted = true;
    EXPECT_EQ(SafeDeleteInRoot(root + "/link", root, deleted), kSafeReparse);
    EXPECT_FALSE(deleted);
    // A folder on the way swapped for a link that leads outside.
    dvtest::removeTree(root + "/sub");
    // The path root/sub/victim still reads as inside the root but now leads to the real file
    // outside. Checking the text of the path is not enough; the place it resolves to counts.
    ASSERT_EQ(::symlink(outside("").c_str(), (root + "/sub").c_str()), 0);
    // A link on the way gives denied, while a link as the last part of the path gave reparse
    // above.
    EXPECT_EQ(SafeDeleteInRoot(root + "/sub/victim", root, deleted), kSafeDenied);
    EXPECT_EQ(SafeDeleteInRoot(outside("victim"), root, deleted), kSafeDenied);
    // Begins with the root's text but climbs out of it through "..".
    EXPECT_EQ(SafeDeleteInRoot(root + "/../outside/victim", root, deleted), kSafeDenied);
    EXPECT_TRUE(exists(outside("victim")));
    EXPECT_EQ(SafeDeleteInRoot(root + "/gone", root, deleted), kSafeNotFound);
    // The doubled slash and the slash at the end of the root must not make a file inside look like
    // one outside.
    EXPECT_EQ(SafeDeleteInRoot(root + "//plain", root + "/", deleted), kSafeDeleted);
    EXPECT_TRUE(deleted);
    EXPECT_FALSE(exists(root + "/plain"));
}

TEST_F(CleanRunTest, ReadOnlyFilesGoSystemFilesStay)
{
    makeFile(w("Temp/ro"), 10, 48 * kHour);
    // On Linux deleting a file depends on the rights of its folder, not on the file's own mode, so
    // this one can go.
    ASSERT_EQ(::chmod(w("Temp/ro").c_str(), 0444), 0);
    makeFile(w("Temp/immutable"), 20, 48 * kHour);
    makeFile(w("Temp/appendonly"), 30, 48 * kHour);
    // Setting these flags needs a filesystem that supports them and enough privilege, so the test
    // is skipped where either is lacking.
    if (!setInodeFlags(w("Temp/immutable"), FS_IMMUTABLE_FL) || !setInodeFlags(w("Temp/appendonly"), FS_APPEND_FL)) {
        GTEST_SKIP() << "this filesystem or user cannot set inode flags";
    }
    Json::Value r = scan("win.temp");
    EXPECT_EQ(r["files"].asUInt64(), 1u);
    // The scan already leaves both flagged files out of its count, so it does not promise space
    // that the delete cannot free.
    EXPECT_EQ(r["skip_other"].asUInt64(), 2u);
    r = exec("win.temp");
    EXPECT_EQ(r["removed_files"].asUInt64(), 1u);
    EXPECT_EQ(r["removed_bytes"].asUInt64(), 10u);
    EXPECT_EQ(r["skip_other"].asUInt64(), 2u);
    EXPECT_FALSE(exists(w("Temp/ro")));
    EXPECT_TRUE(exists(w("Temp/immutable")));
    EXPECT_TRUE(exists(w("Temp/appendonly")));
}

// Folders go from the inside out: deleting old.log empties b, and removing b empties a. Folder c
// stays because new.log is too young.
TEST_F(CleanRunTest, EmptiedFoldersGoTheRulePathStays)
{
    makeFile(w("Logs/CBS/a/b/old.log"), 5, 200 * kHour);
    makeFile(w("Logs/CBS/c/new.log"), 5, kHour);
    ASSERT_TRUE(platform::makeDirs(w("Logs/CBS/empty")));
    const Json::Value r = exec("win.logs");
    EXPECT_EQ(r["removed_files"].asUInt64(), 1u);
    EXPECT_FALSE(exists(w("Logs/CBS/a")));
    EXPECT_FALSE(exists(w("Logs/CBS/empty")));
    EXPECT_TRUE(exists(w("Logs/CBS/c/new.log")));
    EXPECT_TRUE(exists(w("Logs/CBS")));
    // The rule path itself stays even when it ends up empty.
    ASSERT_EQ(::unlink(w("Logs/CBS/c/new.log").c_str()), 0);
    // No file is left to delete, yet the run still clears the empty folder c and stops short of
    // the rule path.
    exec("win.logs");
    EXPECT_FALSE(exists(w("Logs/CBS/c")));
    EXPECT_TRUE(exists(w("Logs/CBS")));
}

TEST_F(CleanRunTest, DepthSixtyFourIsReadSixtyFiveIsNot)
{
    std::string folder = w("SoftwareDistribution/Download");
    // Nests 65 folders named d below the rule path and puts a file in the 64th. After the loop the
    // variable names the 65th.
    for (int depth = 1; depth <= 65; ++depth) {
        folder += "/d";
        if (depth == 64) {
            makeFile(folder + "/at64", 64);
        }
    }
    makeFile(folder + "/at65", 65);
    // A shallow neighbour, to show that reaching the depth limit ends only that branch and not the
    // whole walk.
    makeFile(w("SoftwareDistribution/Download/side/f"), 1);
    Json::Value r = scan("win.update.cache");
    EXPECT_EQ(r["files"].asUInt64(), 2u);
    // 64 from at64 and 1 from side/f. The file at level 65 happens to have 65 bytes too, so the
    // count of 2 files above is what rules it out.
    EXPECT_EQ(r["bytes"].asUInt64(), 65u);
    EXPECT_TRUE(r["partial"].asBool());
    EXPECT_FALSE(r["timed_out"].asBool());
    r = exec("win.update.cache");
    EXPECT_EQ(r["removed_files"].asUInt64(), 2u);
    EXPECT_TRUE(exists(folder + "/at65"));
    // A walk that is partial because of depth still removes the folders it emptied, unlike one
    // that ran out of time.
    EXPECT_FALSE(exists(w("SoftwareDistribution/Download/side")));
}

TEST_F(CleanRunTest, ABudgetSpentBetweenSubfoldersStopsTheWalk)
{
    ServiceCleanRule rule;
    rule.id = "budget";
    rule.paths = {w("Root")};
    makeFile(w("Root/A/A1/f"), 3);
    makeFile(w("Root/A/A2/g"), 4);
    // Time runs out as soon as the first file is gone.
    const std::string f = w("Root/A/A1/f");
    const std::string g = w("Root/A/A2/g");
    // Stands in for the clock: it reads 0 while both files exist and jumps to 1000000, far past
    // the budget of 1000, once either is gone.
    const CleanTick tick = [&] { return exists(f) && exists(g) ? 0 : 1000000; };
    const RuleCounters c = RunCleanRule(rule, true, 1000, tick);
    EXPECT_TRUE(c.partial);
    EXPECT_TRUE(c.timed_out);
    EXPECT_EQ(c.removed_files, 1u);
    // The order in which the two subfolders are visited is left open, so the test asks only that
    // exactly one file survives.
    EXPECT_EQ(exists(f) + exists(g), 1);
    EXPECT_TRUE(exists(w("Root/A"))); // no folder of the walk is removed after the deadline
    EXPECT_TRUE(exists(exists(f) ? w("Root/A/A1") : w("Root/A/A2")));

    // With the deadline already past nothing is read at all.
    const RuleCounters none = RunCleanRule(rule, false, 1, [n = 0]() mutable { return n++ == 0 ? 0 : 5; });
    EXPECT_TRUE(none.timed_out);
    EXPECT_EQ(none.files, 0u);
}

// The service's stop ends a clean run between two files: what is gone stays
// gone, the rest stays, no folder of the walk goes after the stop, and the
// caller hears why the run ended and how much it removed.
TEST_F(CleanRunTest, TheServicesStopEndsTheRunAndTheReplySaysSo)
{
    ServiceCleanRule rule;
    rule.id = "stop";
    rule.paths = {w("Root")};
    makeFile(w("Root/A/A1/f"), 3);
    makeFile(w("Root/A/A2/g"), 4);
    const std::string f = w("Root/A/A1/f");
    const std::string g = w("Root/A/A2/g");
    platform::ChildStop stop;
    {
        // The inner block limits how long the stop is in force; the request after it runs without
        // it.
        const platform::ChildStop::Scope scope(&stop);
        // The run calls this while it walks, so it serves as the place to trigger the stop after
        // the first deletion. Its time stays at 0, so the budget cannot run out and the early end
        // is due to the stop alone.
        const CleanTick tick = [&] {
            if (!exists(f) || !exists(g)) {
                stop.stop(); // as the service's stop does from its own thread
            }
            return std::int64_t(0);
        };
        const RuleCounters c = RunCleanRule(rule, true, 100000, tick);
        EXPECT_TRUE(c.stopped);
        EXPECT_TRUE(c.partial);
        EXPECT_FALSE(c.timed_out);
        EXPECT_EQ(c.removed_files, 1u);
        EXPECT_EQ(exists(f) + exists(g), 1);
        EXPECT_TRUE(exists(w("Root/A")));

        // At 48 hours the file is past the 24-hour limit, so only the stop can keep it in place.
        makeFile(w("Temp/old"), 100, 48 * kHour);
        for (const char *op : {"clean.exec", "clean.scan"}) {
            const Json::Value reply = request(op, R"({"rules":["win.temp","win.memdump"]})");
            EXPECT_FALSE(reply["ok"].asBool()) << reply;
            EXPECT_EQ(reply["err"].asUInt(), 1115u) << reply;
            // The delete reports what it had removed before it ended, here nothing, as the stop
            // was already set. A scan removes nothing and so gives no figures.
            EXPECT_EQ(reply["msg"].asString(), std::string(op) == "clean.exec"
                                                   ? "the service is stopping: the clean run ended early after "
                                                     "removing 0 files (0 bytes)"
                                                   : "the service is stopping: the scan ended early")
                << reply;
        }
        EXPECT_TRUE(exists(w("Temp/old")));
    }
    // Outside the stopped scope the same request runs whole.
    const Json::Value reply = request("clean.exec", R"({"rules":["win.temp"]})");
    ASSERT_TRUE(reply["ok"].asBool()) << reply;
    // The stop object is still stopped, but it no longer applies, so the file that survived above
    // is now deleted.
    EXPECT_FALSE(exists(w("Temp/old")));
}

} // namespace
