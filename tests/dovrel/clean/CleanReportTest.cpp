// The headless report, run as a command the way the desktop program's start-up runs it.
#include "CleanTestUtil.h"
#include "support/ChildProcess.h"
#include "support/TestEnv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using cleantest::exists;
using cleantest::makeFile;

namespace {

// Every test starts the built dvclean_report program as a child process, passes its settings
// through environment variables, and then judges the exit code, the JSON report and the text
// report beside it. No report code runs inside the test process, so what a test knows comes from
// those outputs and from the files left on disk.
class CleanReport : public cleantest::CleanEnvTest {
protected:
    // The dry-run variable is set after the caller's map is taken over, so it wins over any value
    // a test passes. It does not keep files from being removed: with DOVREL_CLEAN_APPLY set as
    // well, ApplyDeletesAndReportsRuleProblems expects its file to be gone.
    dvtest::ChildResult runReport(std::map<std::string, std::string> vars)
    {
        dvtest::ChildOptions options;
        options.env = std::move(vars);
        options.env["DOVREL_CLEAN_DRYRUN"] = "1";
        return dvtest::runChild(dvtest::builtProgram("dvclean_report"), {}, options);
    }

    // A report that is missing or does not parse gives an empty object, whose lookups return
    // defaults. That is why several checks pass a default that differs from the wanted value, such
    // as toInt(-1) where 0 is expected: an absent member then fails the check.
    QJsonObject readJson(const std::string &path)
    {
        return QJsonDocument::fromJson(QByteArray::fromStdString(dvtest::readFile(path))).object();
    }

    // Writes three rules: one with a usable root, one whose base name is unknown, and one that has
    // only a special. Each call writes the same rules.json, so a later call in one test replaces
    // the earlier document.
    std::string rulesFile(const std::string &target)
    {
        const std::string path = env().path("rules.json");
        // The target goes into the JSON unescaped, so it must hold no quotes or backslashes.
        dvtest::writeFile(path, R"({"version": 7, "rules": [
            {"id": "fixture.files", "title_en": "Fixture", "roots": [")" + target + R"("]},
            {"id": "fixture.other", "title_zh": "其他", "roots": [{"base": "NOPE", "path": "x"}]},
            {"id": "recyclebin", "special": "recyclebin"}
        ]})");
        return path;
    }
};

} // namespace

TEST_F(CleanReport, WritesBothReportsWithTheirMembers)
{
    const std::string target = env().root() + "/target";
    makeFile(target + "/a", 1000);
    makeFile(target + "/b/c", 24);
    const std::string out = env().root() + "/out/report.json";
    std::filesystem::create_directories(env().root() + "/out");
    const std::string rules = rulesFile(target);

    // The filter has stray blanks, an empty item and the ids in reverse order, and the budget is
    // hexadecimal: 0x3E8 is 3*256 + 14*16 + 8 = 1000.
    const dvtest::ChildResult r = runReport({{"DOVREL_CLEAN_RULES", rules},
                                              {"DOVREL_CLEAN_OUT", out},
                                              {"DOVREL_CLEAN_ONLY", " recyclebin ,, fixture.files "},
                                              {"DOVREL_CLEAN_BUDGET_MS", "0x3E8"}});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const QJsonObject json = readJson(out);
    EXPECT_EQ(json.value("rules_source").toString().toStdString(), rules);
    EXPECT_EQ(json.value("apply").toBool(true), false);
    EXPECT_EQ(json.value("budget_ms").toInt(), 1000);
    EXPECT_EQ(json.value("version").toInt(), 7);
    EXPECT_FALSE(json.contains("error"));
    EXPECT_TRUE(QDateTime::fromString(json.value("generated").toString(), Qt::ISODate).isValid());
    const QJsonArray list = json.value("rules").toArray();
    // The rule fixture.other is not in the filter, so two of the three remain. They come in the
    // order of the rules document, not of the filter.
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].toObject().value("id").toString(), "fixture.files");
    EXPECT_EQ(list[1].toObject().value("id").toString(), "recyclebin");
    EXPECT_EQ(list[0].toObject().value("files").toInt(), 2);
    // The two files hold 1000 + 24 = 1024 bytes, which the text report below shows as exactly 1
    // KB.
    EXPECT_EQ(json.value("total").toObject().value("bytes").toInt(), 1024);
    // DOVREL_CLEAN_APPLY was not set, so the files are counted but must stay.
    EXPECT_TRUE(exists(target + "/a"));

    const std::string text = dvtest::readFile(out + ".txt");
    EXPECT_EQ(text.substr(0, text.find('\n')), "apply=false  budget_ms=1000");
    // The columns are parted by tabs: id, size, file count, title, and a last one for problems,
    // which is empty here. The size and the count must match the JSON figures.
    EXPECT_NE(text.find("fixture.files\t1 KB\t2 个\tFixture\t\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nTOTAL\t1 KB\t2 个\n"), std::string::npos) << text;

    // Other letter case matches nothing.
    const dvtest::ChildResult none =
        runReport({{"DOVREL_CLEAN_RULES", rules}, {"DOVREL_CLEAN_OUT", out}, {"DOVREL_CLEAN_ONLY", "FIXTURE.FILES"},
                   {"DOVREL_CLEAN_BUDGET_MS", "-5"}});
    // A filter that leaves no rule is not a failure: both totals and list are simply empty. The
    // run writes to the same path as the first one, so the JSON read next is the new report.
    EXPECT_EQ(none.exitCode, 0);
    const QJsonObject noneJson = readJson(out);
    EXPECT_TRUE(noneJson.value("rules").toArray().isEmpty());
    // A negative budget is not taken over; the report falls back to 8000.
    EXPECT_EQ(noneJson.value("budget_ms").toInt(), 8000);
    EXPECT_EQ(noneJson.value("total").toObject().value("files").toInt(-1), 0);
}

// No filter is given, so all three rules run and the unknown base of fixture.other shows up in the
// report without failing the run.
TEST_F(CleanReport, ApplyDeletesAndReportsRuleProblems)
{
    const std::string target = env().root() + "/target";
    makeFile(target + "/a", 10);
    const std::string out = env().root() + "/report.json";
    const dvtest::ChildResult r = runReport(
        {{"DOVREL_CLEAN_RULES", rulesFile(target)}, {"DOVREL_CLEAN_OUT", out}, {"DOVREL_CLEAN_APPLY", "1"}});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(exists(target + "/a"));
    // Cleaning empties the root but leaves the root folder itself in place.
    EXPECT_TRUE(exists(target));
    const QJsonObject json = readJson(out);
    EXPECT_TRUE(json.value("apply").toBool());
    EXPECT_EQ(json.value("total").toObject().value("removed_files").toInt(), 1);
    const std::string text = dvtest::readFile(out + ".txt");
    // The rule has only a Chinese title, so that one is shown, and its problem follows in the last
    // column after a bar.
    EXPECT_NE(text.find("fixture.other\t0 B\t0 个\t其他\t | 未知根: NOPE\n"), std::string::npos) << text;
}

// With neither a rules file nor an output path given, the program uses its built-in rules and
// picks the report's place itself.
TEST_F(CleanReport, BuiltinRulesLandInTheTempFolder)
{
    const dvtest::ChildResult r = runReport({{"DOVREL_CLEAN_BUDGET_MS", "2000"}});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string out = env().tempDir() + "/dovrel-clean-report.json";
    const QJsonObject json = readJson(out);
    EXPECT_EQ(json.value("rules_source").toString(), "builtin");
    EXPECT_EQ(json.value("version").toInt(), 1);
    const QJsonArray rules = json.value("rules").toArray();
    ASSERT_EQ(rules.size(), 15);
    for (const QJsonValue &v : rules) {
        if (v.toObject().value("id") == "win.component") {
            // The rule may collect other errors before this one, so only the last is compared.
            EXPECT_EQ(v.toObject().value("errors").toArray().last().toString(),
                      QStringLiteral("未实现的 special: winsxs"));
        }
    }
    EXPECT_TRUE(exists(out + ".txt"));
}

TEST_F(CleanReport, BrokenRulesAndUnwritableOutputFail)
{
    const std::string out = env().root() + "/report.json";
    const std::string missing = env().root() + "/missing.json";
    const dvtest::ChildResult r = runReport({{"DOVREL_CLEAN_RULES", missing}, {"DOVREL_CLEAN_OUT", out}});
    // Unusable rules give exit code 2, yet the report is still written, with the reason in its
    // error member and version 0.
    EXPECT_EQ(r.exitCode, 2);
    const QJsonObject json = readJson(out);
    EXPECT_EQ(json.value("version").toInt(-1), 0);
    EXPECT_EQ(json.value("error").toString(), QStringLiteral("规则文件打不开：") + QString::fromStdString(missing));
    EXPECT_TRUE(json.value("rules").toArray().isEmpty());
    EXPECT_NE(dvtest::readFile(out + ".txt").find("\nERROR: "), std::string::npos);

    const std::string broken = env().path("broken.json");
    dvtest::writeFile(broken, "{ not json");
    EXPECT_EQ(runReport({{"DOVREL_CLEAN_RULES", broken}, {"DOVREL_CLEAN_OUT", out}}).exitCode, 2);

    // The output folder does not exist: a failure, said on stderr.
    const dvtest::ChildResult unwritable = runReport(
        {{"DOVREL_CLEAN_RULES", rulesFile(env().root() + "/t")}, {"DOVREL_CLEAN_OUT", env().root() + "/no/such/r.json"}});
    // The rules are valid here, so the non-zero exit code comes from the output path alone. With
    // no place to write a report, stderr is the only channel left for the message.
    EXPECT_NE(unwritable.exitCode, 0);
    EXPECT_NE(unwritable.err.find("cannot write the cleaning report"), std::string::npos) << unwritable.err;
}

// The mounted folder is reached in two ways: the first rule meets it while walking the root, the
// second names it as a target. Neither may delete through it.
TEST_F(CleanReport, MountInsideTheRootIsNotEntered)
{
    const std::string target = env().root() + "/target";
    const std::string outside = env().root() + "/outside";
    makeFile(target + "/own", 3);
    makeFile(outside + "/victim", 5);
    std::filesystem::create_directories(target + "/mnt");
    const std::string rules = env().path("mount-rules.json");
    dvtest::writeFile(rules, R"({"version": 1, "rules": [
        {"id": "walk", "roots": [")" + target + R"("]},
        {"id": "target", "roots": [")" + target + R"("], "targets": ["mnt"]}]})");
    const std::string out = env().root() + "/report.json";
    // A private mount namespace keeps the bind mount away from the machine.
    dvtest::ChildOptions options;
    options.env = {{"DOVREL_CLEAN_DRYRUN", "1"}, {"DOVREL_CLEAN_RULES", rules}, {"DOVREL_CLEAN_OUT", out},
                   {"DOVREL_CLEAN_APPLY", "1"}};
    // Exit code 99 marks a failed mount, and exec lets the report's own exit code reach the test.
    // The paths stand in single quotes, so they must not contain one.
    const std::string script = "mount --bind '" + outside + "' '" + target + "/mnt' || exit 99; exec '"
                               + dvtest::builtProgram("dvclean_report") + "'";
    const dvtest::ChildResult r =
        dvtest::runChild("/usr/bin/unshare", {"-m", "--propagation", "private", "/bin/sh", "-c", script}, options);
    // Creating a mount namespace needs rights that a machine may not give. Such a failure skips
    // the test, while any other non-zero exit code still fails it below.
    if (r.exitCode == 99 || (r.exitCode != 0 && r.err.find("unshare") != std::string::npos)) {
        GTEST_SKIP() << "no mount namespace here: " << r.err;
    }
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const QJsonArray list = readJson(out).value("rules").toArray();
    ASSERT_EQ(list.size(), 2);
    const QJsonObject walk = list[0].toObject();
    // Only the file named own is removed; the mount is counted as one skipped entry and its
    // content is left alone.
    EXPECT_EQ(walk.value("removed_files").toInt(), 1);
    EXPECT_EQ(walk.value("skip_reparse").toInt(), 1);
    EXPECT_EQ(list[1].toObject().value("errors").toArray().first().toString(),
              QStringLiteral("跳过（reparse point）: ") + QString::fromStdString(target + "/mnt"));
    // The bind mount shows the same file as this folder does, so a deletion through mnt would be
    // visible here.
    EXPECT_TRUE(exists(outside + "/victim"));
    EXPECT_FALSE(exists(target + "/own"));
}

// A read-only file system is write protection, not a want of rights: its
// files are counted as skipped for another reason, never as denied.
TEST_F(CleanReport, FilesOnAReadOnlyDiskAreWriteProtectedNotDenied)
{
    // The disk is the folder above the rule's root: the root itself is no mount.
    const std::string disk = env().root() + "/disk";
    const std::string target = disk + "/target";
    makeFile(target + "/a", 3);
    makeFile(target + "/sub/b", 5);
    const std::string rules = env().path("readonly-rules.json");
    dvtest::writeFile(rules, R"({"version": 1, "rules": [{"id": "walk", "roots": [")" + target + R"("]}]})");
    const std::string out = env().root() + "/report.json";
    // A private mount namespace keeps the read-only mount away from the machine.
    dvtest::ChildOptions options;
    options.env = {{"DOVREL_CLEAN_DRYRUN", "1"}, {"DOVREL_CLEAN_RULES", rules}, {"DOVREL_CLEAN_OUT", out},
                   {"DOVREL_CLEAN_APPLY", "1"}};
    // The folder is first bound onto itself to become a mount of its own; only then can a remount
    // make just that part read-only.
    const std::string script = "mount --bind '" + disk + "' '" + disk + "' && mount -o remount,bind,ro '" + disk +
                               "' '" + disk + "' || exit 99; exec '" + dvtest::builtProgram("dvclean_report") + "'";
    const dvtest::ChildResult r =
        dvtest::runChild("/usr/bin/unshare", {"-m", "--propagation", "private", "/bin/sh", "-c", script}, options);
    if (r.exitCode == 99 || (r.exitCode != 0 && r.err.find("unshare") != std::string::npos)) {
        GTEST_SKIP() << "no mount namespace here: " << r.err;
    }
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const QJsonArray list = readJson(out).value("rules").toArray();
    ASSERT_EQ(list.size(), 1);
    const QJsonObject walk = list[0].toObject();
    // Both files are still found and counted, though neither can be removed, so the two land in
    // skip_other.
    EXPECT_EQ(walk.value("files").toInt(), 2);
    EXPECT_EQ(walk.value("removed_files").toInt(), 0);
    EXPECT_EQ(walk.value("skip_denied").toInt(), 0) << "a read-only disk is no want of rights";
    EXPECT_EQ(walk.value("skip_other").toInt(), 2);
    EXPECT_TRUE(exists(target + "/a"));
    EXPECT_TRUE(exists(target + "/sub/b"));
}

// Chained QString::arg calls would replace a %1 inside an id with the next value. The id and title
// hold such marks to show that they come out unchanged.
TEST_F(CleanReport, PercentSignsInIdsAndTitlesAreKeptAsText)
{
    const std::string target = env().root() + "/target";
    makeFile(target + "/a", 1000);
    const std::string rules = env().path("percent-rules.json");
    dvtest::writeFile(rules, R"({"version": 1, "rules": [
        {"id": "a%1b", "title_en": "T%2", "roots": [")" + target + R"("]}]})");
    const std::string out = env().root() + "/report.json";
    ASSERT_EQ(runReport({{"DOVREL_CLEAN_RULES", rules}, {"DOVREL_CLEAN_OUT", out}}).exitCode, 0);
    const std::string text = dvtest::readFile(out + ".txt");
    // 1000 bytes stay in bytes, since a KB is 1024 here.
    EXPECT_NE(text.find("\na%1b\t1000 B\t1 个\tT%2\t\n"), std::string::npos) << text;
}
