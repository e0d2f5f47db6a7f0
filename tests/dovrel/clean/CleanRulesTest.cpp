/*
 * Feeds rule documents to the parser and checks the resulting rule sets, first the built-in
 * document, then inline JSON, then files on disk. Two kinds of trouble are kept apart: a document
 * that cannot be used sets the error text and leaves no rules, while a bad rule or root inside a
 * usable document is dropped without an error. Error texts of the parser start with the document's
 * name, and the file loader passes its path for that.
 */
#include "dovrel/clean/CleanRules.h"

#include "support/FifoGuard.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

using namespace dvclean;

namespace {

// The fixed name doc.json is what the error texts in DocumentErrors must start with.
CleanRuleSet parse(const char *json)
{
    return parseRules(QByteArray(json), QStringLiteral("doc.json"));
}

} // namespace

TEST(CleanRules, BuiltinDocumentHasItsFifteenRulesInOrder)
{
    const CleanRuleSet set = loadBuiltinRules();
    ASSERT_TRUE(set.error.isEmpty()) << set.error.toStdString();
    EXPECT_EQ(set.version, 1);
    const QStringList expected = {"self.cache",      "user.temp",        "browser.chromium", "browser.firefox",
                                  "user.crashdumps", "user.wer",         "user.thumbcache",  "win.temp",
                                  "win.update.cache", "win.wer",         "win.memdump",      "win.deliveryopt",
                                  "win.logs",        "win.component",    "recyclebin"};
    QStringList ids;
    for (const CleanRule &r : set.rules) {
        ids << r.id;
    }
    // The checks below pick rules by position, so this order is what gives them their meaning: 1
    // is user.temp, 2 browser.chromium, 10 win.memdump, 13 win.component and 14 recyclebin. A rule
    // added in between shifts these indexes.
    EXPECT_EQ(ids, expected);

    const CleanRule &temp = set.rules.at(1);
    EXPECT_EQ(temp.min_age_hours, 24);
    EXPECT_TRUE(temp.default_on);
    EXPECT_EQ(temp.exclude, (QStringList{"*.lock", "~$*"}));
    ASSERT_EQ(temp.roots.size(), 1);
    EXPECT_EQ(temp.roots[0].base, "TEMP");
    // A root may name a base alone; its path is then empty.
    EXPECT_TRUE(temp.roots[0].path.isEmpty());
    EXPECT_EQ(temp.title_zh, QStringLiteral("临时文件"));

    const CleanRule &chromium = set.rules.at(2);
    EXPECT_EQ(chromium.roots.size(), 3);
    EXPECT_EQ(chromium.targets.size(), 10);
    // The doubled backslash is C++ escaping: the stored pattern has a single one, and built-in
    // paths keep their backslashes as written.
    EXPECT_EQ(chromium.targets.first(), "*\\Cache");
    EXPECT_EQ(chromium.roots[0].path, "Google\\Chrome\\User Data");

    const CleanRule &memdump = set.rules.at(10);
    EXPECT_EQ(memdump.scope, "machine");
    // 168 hours are seven days.
    EXPECT_EQ(memdump.min_age_hours, 168);
    EXPECT_EQ(memdump.roots.size(), 2);

    // These three have no roots and stay only because of their special.
    EXPECT_EQ(set.rules.at(0).special, "self");
    EXPECT_EQ(set.rules.at(13).special, "winsxs");
    EXPECT_EQ(set.rules.at(13).risk, "high");
    EXPECT_EQ(set.rules.at(14).special, "recyclebin");
    EXPECT_EQ(set.rules.at(14).risk, "medium");
    EXPECT_EQ(set.rules.at(14).note_en, "Empties the Recycle Bin for all drives");
    for (int i : {0, 13, 14}) {
        EXPECT_TRUE(set.rules.at(i).roots.isEmpty());
    }
}

// Members of the wrong type fall back to their defaults and neither drop the rule nor raise an
// error.
TEST(CleanRules, MembersAreReadWithTheirDefaults)
{
    const CleanRuleSet set = parse(R"({"version": 3, "rules": [
        {"id": "  a.b  ", "roots": ["/x"], "min_age_hours": 1.5, "default_on": "yes",
         "targets": ["  ", 7, "  Cache  "], "group": 5, "scope": 1},
        {"id": "c", "roots": [{"base": "WINDIR"}], "min_age_hours": "24", "risk": "high"}
    ]})");
    ASSERT_TRUE(set.error.isEmpty()) << set.error.toStdString();
    EXPECT_EQ(set.version, 3);
    ASSERT_EQ(set.rules.size(), 2);
    const CleanRule &a = set.rules[0];
    EXPECT_EQ(a.id, "a.b");
    ASSERT_EQ(a.roots.size(), 1);
    // A root given as a plain string is taken as an absolute path and gets the base ABS.
    EXPECT_EQ(a.roots[0].base, "ABS");
    EXPECT_EQ(a.roots[0].path, "/x");
    // The fraction 1.5 is not rounded or cut to 1; it gives 0, as does the string "24" in the
    // second rule.
    EXPECT_EQ(a.min_age_hours, 0);
    EXPECT_FALSE(a.default_on);
    // The blank entry and the number are dropped, and the remaining one is trimmed.
    EXPECT_EQ(a.targets, QStringList{"Cache"});
    EXPECT_TRUE(a.group.isEmpty());
    EXPECT_EQ(a.scope, "user");
    EXPECT_EQ(a.risk, "low");
    const CleanRule &c = set.rules[1];
    EXPECT_EQ(c.min_age_hours, 0);
    ASSERT_EQ(c.roots.size(), 1);
    EXPECT_EQ(c.roots[0].base, "WINDIR");
    EXPECT_TRUE(c.roots[0].path.isEmpty());
    EXPECT_EQ(c.risk, "high");
}

// A rule needs a non-blank string id, and either one usable root or a special. In "noroots" each
// root fails for its own reason: an empty path, a missing base, and a number. With none left, the
// rule goes too.
TEST(CleanRules, BadRulesAreDroppedSilently)
{
    const CleanRuleSet set = parse(R"({"version": 2, "rules": [
        {"id": "   ", "roots": ["/x"]},
        {"id": 5, "roots": ["/x"]},
        {"id": "noroots", "roots": [{"base": "abs", "path": ""}, {"path": "/y"}, 3]},
        "not an object",
        {"id": "good", "roots": [{"base": "abs", "path": ""}, "/ok"]},
        {"id": "special", "special": "self"}
    ]})");
    ASSERT_TRUE(set.error.isEmpty());
    ASSERT_EQ(set.rules.size(), 2);
    EXPECT_EQ(set.rules[0].id, "good");
    // A bad root costs only itself: the empty one is dropped, and /ok keeps the rule alive.
    EXPECT_EQ(set.rules[0].roots.size(), 1);
    EXPECT_EQ(set.rules[1].id, "special");
}

TEST(CleanRules, OnlyNativeRootPathsAreAccepted)
{
    // Windows path forms never reach the path functions: such roots are dropped.
    const CleanRuleSet set = parse(R"({"version": 1, "rules": [{"id": "r", "roots": [
        "/ok/abs",
        "\\\\?\\C:\\x\\", "//?/UNC/srv/share/", "//srv/share", "C:/x", "rel/abs", "/a\\b",
        {"base": "LOCALAPPDATA", "path": "Google\\Chrome\\User Data"},
        {"base": "LOCALAPPDATA", "path": "\\\\?\\C:\\x"}, {"base": "TEMP", "path": "/etc"},
        {"base": "TEMP", "path": "D:\\x"}, {"base": "TEMP", "path": "\\x"}
    ]}]})");
    ASSERT_TRUE(set.error.isEmpty()) << set.error.toStdString();
    ASSERT_EQ(set.rules.size(), 1);
    const auto &roots = set.rules[0].roots;
    // Two of the twelve roots survive. A backslash is refused in an absolute path such as /a\b but
    // allowed as a separator below a named base, provided the path does not start with a slash, a
    // backslash or a drive letter.
    ASSERT_EQ(roots.size(), 2);
    EXPECT_EQ(roots[0].path, "/ok/abs");
    EXPECT_EQ(roots[1].path, "Google\\Chrome\\User Data");
}

TEST(CleanRules, DocumentErrors)
{
    // The version is kept when the document parses but yields no rules, and is 0 when parsing
    // fails. An array at the top is valid JSON, yet it is reported as a parse failure.
    struct Case {
        const char *json;
        const char *errorStart;
        int version;
    } cases[] = {
        {"[1, 2]", "doc.json: JSON 解析失败：", 0},
        {"{\"rules\": [", "doc.json: JSON 解析失败：", 0},
        {R"({"version": 4, "rules": [{"id": "x", "roots": []}]})", "doc.json: 没有任何有效规则", 4},
        {R"({"version": 4, "rules": {}})", "doc.json: 没有任何有效规则", 4},
    };
    for (const Case &c : cases) {
        const CleanRuleSet set = parse(c.json);
        // Only the start is compared, because the parse failures go on with a detail after the
        // colon.
        EXPECT_TRUE(set.error.startsWith(QString::fromUtf8(c.errorStart))) << c.json << " -> " << set.error.toStdString();
        EXPECT_EQ(set.version, c.version) << c.json;
        EXPECT_TRUE(set.rules.isEmpty());
    }
}

class CleanRulesFile : public dvtest::TempEnvTest {};

TEST_F(CleanRulesFile, LoadsFromDiskOrNamesTheMissingFile)
{
    const std::string path = env().path("rules/my.json");
    dvtest::writeFile(path, R"({"version": 1, "rules": [{"id": "x", "roots": ["/tmp/x"]}]})");
    const CleanRuleSet ok = loadRulesFile(QString::fromStdString(path));
    EXPECT_TRUE(ok.error.isEmpty());
    EXPECT_EQ(ok.rules.size(), 1);

    dvtest::writeFile(path, "not json");
    const CleanRuleSet broken = loadRulesFile(QString::fromStdString(path));
    // Through the loader the message starts with the full path, where parse() above gives a short
    // name.
    EXPECT_TRUE(broken.error.startsWith(QString::fromStdString(path) + QStringLiteral(": JSON 解析失败：")));

    const QString missing = QString::fromStdString(env().root() + "/none.json");
    const CleanRuleSet none = loadRulesFile(missing);
    EXPECT_EQ(none.error, QStringLiteral("规则文件打不开：") + missing);
    EXPECT_EQ(none.version, 0);
    EXPECT_TRUE(none.rules.isEmpty());

    const std::string pipe = env().path("rules/pipe.json");
    // Opening a named pipe for reading normally blocks until a writer comes, so the loader has to
    // turn it down without waiting. It then gives the same message as for a missing file.
    fifoguard::FifoGuard fifo(pipe);
    ASSERT_TRUE(fifo.created());
    const CleanRuleSet fromPipe = loadRulesFile(QString::fromStdString(pipe));
    EXPECT_TRUE(fifo.finish()) << "the rules reader waited on a named pipe";
    EXPECT_EQ(fromPipe.error, QStringLiteral("规则文件打不开：") + QString::fromStdString(pipe));

    // 17 MiB of blanks would fail to parse anyway, so the ending of the message is what shows that
    // the size was the reason.
    dvtest::writeFile(path, std::string(17 * 1024 * 1024, ' '));
    EXPECT_TRUE(loadRulesFile(QString::fromStdString(path)).error.endsWith(QStringLiteral("document too large")));
}
