// The rule table: built-in rules, the optional rule file beside the service,
// and the paths a rule may name.
#include "SvcCleanTestBase.h"
#include "platform/fs/KnownFolders.h"
#include "service/clean/SvcCleanPaths.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

namespace {

// Checks which clean rules are in force and which paths they may name. One usable rule in the file
// is enough to replace the whole built-in table; a file that cannot be used, or has no usable
// rule, leaves the built-ins standing. Tests write the file through writeRules, which also resets
// the table to the test's folder, so the lookups that follow see the new text. Code that changes
// the file or its rights directly has to call ResetCleanRules itself before it looks anything up.
class SvcCleanRulesTest : public SvcCleanTest {
protected:
    // An unknown id is recorded as a failure but does not end the test; ASSERT cannot be used here
    // because the function returns a value.
    std::vector<std::string> rulePaths(const std::string &id)
    {
        ServiceCleanRule rule;
        EXPECT_TRUE(FindCleanRule(id, rule)) << id;
        return rule.paths;
    }
    bool hasRule(const std::string &id)
    {
        ServiceCleanRule rule;
        return FindCleanRule(id, rule);
    }
    std::string app(const std::string &id)
    {
        std::string folder;
        return FindCleanAppFolder(id, folder) ? folder : "<none>";
    }
    // True only when all six ids are found. Extra rules go unnoticed, so callers that expect a
    // file to be ignored also check that its own rule "x" is absent.
    static bool allBuiltins(SvcCleanRulesTest &t)
    {
        for (const char *id : {"win.temp", "win.update.cache", "win.wer", "win.memdump", "win.deliveryopt", "win.logs"}) {
            if (!t.hasRule(id)) {
                return false;
            }
        }
        return true;
    }
};

TEST_F(SvcCleanRulesTest, WithoutAFileTheBuiltinRulesNameTheEmulatedFolders)
{
    ServiceCleanRule rule;
    ASSERT_TRUE(FindCleanRule("win.temp", rule));
    EXPECT_EQ(rule.min_age_hours, 24);
    EXPECT_EQ(rule.paths, std::vector<std::string>{w("Temp")});
    EXPECT_EQ(rulePaths("win.update.cache"), std::vector<std::string>{w("SoftwareDistribution/Download")});
    // Vectors compare element by element, so the order of a rule's paths is checked along with
    // their text.
    EXPECT_EQ(rulePaths("win.wer"), (std::vector<std::string>{p("Microsoft/Windows/WER/ReportArchive"),
                                                              p("Microsoft/Windows/WER/ReportQueue"),
                                                              p("Microsoft/Windows/WER/Temp")}));
    EXPECT_EQ(rulePaths("win.memdump"), (std::vector<std::string>{w("MEMORY.DMP"), w("Minidump")}));
    EXPECT_EQ(rulePaths("win.deliveryopt"), std::vector<std::string>{p("Microsoft/Windows/DeliveryOptimization/Cache")});
    EXPECT_EQ(rulePaths("win.logs"),
              (std::vector<std::string>{w("Logs/CBS"), w("Logs/DISM"), w("Logs/WindowsUpdate")}));
    // The same rule object is filled again, so the lookup has to overwrite the 24 hours left from
    // win.temp with 168, which is seven days.
    ASSERT_TRUE(FindCleanRule("win.wer", rule));
    EXPECT_EQ(rule.min_age_hours, 168);
    EXPECT_FALSE(hasRule("WIN.TEMP")); // ids compare byte for byte
    EXPECT_EQ(app("chrome"), "<none>");

    // Without SystemRoot the Windows folder is the machine state folder's.
    env().unsetVar("SystemRoot");
    EXPECT_EQ(GetSvcWindowsDir(), platform::machineStateDir() + "/Windows");
}

TEST_F(SvcCleanRulesTest, AFileWithAUsableRuleReplacesTheBuiltins)
{
    const std::string a = env().root() + "/data/a";
    // Bad entries are dropped at different levels. In "own" the number 7 and the relative path go,
    // while "//x/" is tidied to "/x" and "/z" stays. "nopaths" loses both its paths, since neither
    // starts with a slash, and with them the rule. "badage" goes as a whole because its age is a
    // string.
    writeRules(R"({
        // comments are fine
        "rules": [
            {"id": "own", "min_age_hours": 5, "paths": [")" + a + R"(//x/", 7, "relative/y", ")" + a + R"(/z"]},
            {"id": "own", "paths": [")" + a + R"(/second"]},
            {"id": "", "paths": [")" + a + R"("]},
            {"id": "nopaths", "paths": ["C:/Windows/Temp", "%WINDIR%/Temp"]},
            {"id": "badage", "min_age_hours": "24", "paths": [")" + a + R"("]},
            "not an object", null
        ],
        "apps": {"b": ")" + a + R"(/apps/b/", "c": 3, "": ")" + a + R"(", "d": "rel"}
    })");
    ServiceCleanRule rule;
    ASSERT_TRUE(FindCleanRule("own", rule));
    EXPECT_EQ(rule.min_age_hours, 5);
    EXPECT_EQ(rule.paths, (std::vector<std::string>{a + "/x", a + "/z"})); // the first of two with one id
    // The win ids are missing because file rules are not merged with the built-ins: "own" alone
    // displaces the table.
    for (const char *id : {"win.temp", "win.logs", "nopaths", "badage", ""}) {
        EXPECT_FALSE(hasRule(id)) << id;
    }
    // Apps are filtered entry by entry: "b" loses its trailing slash and stays, although "c" is a
    // number and "d" a relative path.
    EXPECT_EQ(app("b"), a + "/apps/b");
    EXPECT_EQ(app("c"), "<none>");
    EXPECT_EQ(app("d"), "<none>");
}

TEST_F(SvcCleanRulesTest, AFileThatCannotBeUsedLeavesTheBuiltinsInForce)
{
    const std::string a = env().root() + "/data/a";
    const std::string apps = R"("apps": {"edge": ")" + a + R"("})";
    struct Case {
        const char *what;
        std::string text;
        // Tells whether the apps of a file survive when its rules do not. They do if the file
        // parses and its rules are an array, even an array without a usable rule; in the other
        // cases the whole file is ignored.
        bool appsKept;
        std::size_t padTo; // blanks appended up to this size (0: none)
    };
    // This text would be accepted at its normal size, so the oversize case can fail for its length
    // alone.
    const std::string usable = R"({"rules": [{"id": "x", "paths": [")" + a + R"("]}], )" + apps + "}";
    const Case cases[] = {
        {"no usable rule", R"({"rules": [{"id": "x", "paths": ["%WINDIR%/Temp"]}], )" + apps + "}", true, 0},
        {"rules not an array", R"({"rules": {}, )" + apps + "}", false, 0},
        {"not json", "{rules", false, 0},
        {"no brace", "42", false, 0},
        {"empty", "", false, 0},
        {"oversize", usable, false, 1048577},
    };
    for (const Case &c : cases) {
        std::string text = c.text;
        if (c.padTo) {
            // Trailing blanks are valid JSON whitespace, so the padding changes the size and not
            // the meaning.
            text.resize(c.padTo, ' ');
        }
        writeRules(text);
        EXPECT_TRUE(allBuiltins(*this)) << c.what;
        EXPECT_FALSE(hasRule("x")) << c.what;
        EXPECT_EQ(app("edge"), c.appsKept ? a : "<none>") << c.what;
    }
    // Exactly at the limit the file counts.
    std::string text = R"({"rules": [{"id": "x", "paths": [")" + a + R"("]}]})";
    // 1048576 is 1024 * 1024, one byte less than the oversize case above.
    text.resize(1048576, ' ');
    writeRules(text);
    EXPECT_TRUE(hasRule("x"));

    // Missing: built-ins.
    ::unlink(ruleFile().c_str());
    // The file was removed without writeRules, so the table has to be reset by hand.
    ResetCleanRules(ruleDir_);
    EXPECT_TRUE(allBuiltins(*this));
}

TEST_F(SvcCleanRulesTest, TheFileCountsOnlyWhenOnlyRootCanChangeIt)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give the file away";
    }
    const std::string a = env().root() + "/data/a";
    writeRules(R"({"rules": [{"id": "x", "paths": [")" + a + R"("]}], "apps": {"edge": ")" + a + R"("}})");
    // Shows that the file is accepted before anything is changed; the refusals below then come
    // from the one change each case makes.
    EXPECT_TRUE(hasRule("x"));

    struct Case {
        const char *what;
        std::function<void()> change;
        // Each case must restore what it changed, or the next one would be refused for the wrong
        // reason. An ASSERT inside these lambdas leaves only the lambda, not the test.
        std::function<void()> undo;
    };
    const std::string file = ruleFile();
    const std::string dir = ruleDir_;
    const Case cases[] = {
        {"file owned by another user", [&] { ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0); },
         [&] { ASSERT_EQ(::chown(file.c_str(), 0, 0), 0); }},
        {"file writable by the group", [&] { ::chmod(file.c_str(), 0664); }, [&] { ::chmod(file.c_str(), 0644); }},
        {"file writable by others", [&] { ::chmod(file.c_str(), 0646); }, [&] { ::chmod(file.c_str(), 0644); }},
        {"folder owned by another user", [&] { ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0); },
         [&] { ASSERT_EQ(::chown(dir.c_str(), 0, 0), 0); }},
        {"folder writable by others", [&] { ::chmod(dir.c_str(), 0777); }, [&] { ::chmod(dir.c_str(), 0755); }},
    };
    for (const Case &c : cases) {
        c.change();
        ResetCleanRules(ruleDir_);
        EXPECT_FALSE(hasRule("x")) << c.what;
        EXPECT_TRUE(allBuiltins(*this)) << c.what;
        EXPECT_EQ(app("edge"), "<none>") << c.what;
        c.undo();
    }
    // A link in the file's place does not count either.
    const std::string real = env().root() + "/data/real_rules.json";
    ASSERT_EQ(::rename(file.c_str(), real.c_str()), 0);
    ASSERT_EQ(::symlink(real.c_str(), file.c_str()), 0);
    ResetCleanRules(ruleDir_);
    EXPECT_FALSE(hasRule("x"));
    EXPECT_NE(logText().find("clean rules: " + file + " ignored"), std::string::npos);
}

TEST_F(SvcCleanRulesTest, PathsThatHoldTheSystemOrUsersAreRefused)
{
    const std::string a = env().root() + "/data/a";
    ASSERT_TRUE(platform::makeDirs(env().root() + "/data/linkparent"));
    // Any path through this link looks like a deep one below the test root. Refusing it takes
    // resolving the link, as the text alone gives no hint of /usr.
    const std::string toRoot = env().root() + "/data/toroot";
    ASSERT_EQ(::symlink("/", toRoot.c_str()), 0);
    const std::vector<std::string> refused = {
        "/", "/usr", "/tmp", "/var", "/var/lib", "/var/lib/dovrel", "/var/lib/../lib", "/home/someone",
        "/root", env().home(), platform::programDir(), platform::parentPath(platform::programDir()),
        toRoot + "/usr", // a link on the way leads to a top-level folder
    };
    // Paths are normalized before the check, so "/var/lib/../lib" is tested as "/var/lib".
    for (const std::string &path : refused) {
        EXPECT_TRUE(IsRefusedCleanPath(platform::normalizePath(path))) << path;
    }
    // The counterparts that must stay allowed: folders below /var although /var itself is refused,
    // and a folder inside the home although the home is refused.
    for (const std::string &path : {a, std::string("/var/tmp"), std::string("/var/crash"),
                                    platform::machineStateDir() + "/Windows/Temp", env().home() + "/cache"}) {
        EXPECT_FALSE(IsRefusedCleanPath(path)) << path;
    }

    std::string paths;
    // Here the paths go in as written, so loading the file has to normalize them itself. Each
    // entry ends with a comma, which is valid because "relative" closes the list.
    for (const std::string &path : refused) {
        paths += "\"" + path + "\", ";
    }
    writeRules(R"({"rules": [{"id": "bad", "paths": [)" + paths + R"("relative"]},
                             {"id": "good", "paths": [")" + a + R"(", "/usr"]}],
                  "apps": {"edge": "/", "chrome": ")" + env().home() + R"(", "brave": ")" + a + R"("}})");
    // All refused paths share this one rule, so a single one slipping through would make it
    // appear.
    EXPECT_FALSE(hasRule("bad"));
    // A refused path costs a rule only that path: /usr goes, the other stays.
    EXPECT_EQ(rulePaths("good"), std::vector<std::string>{a});
    EXPECT_FALSE(hasRule("win.temp"));
    EXPECT_EQ(app("edge"), "<none>");
    EXPECT_EQ(app("chrome"), "<none>");
    EXPECT_EQ(app("brave"), a);
    EXPECT_NE(logText().find("clean rules: path /usr refused"), std::string::npos);
}

TEST_F(SvcCleanRulesTest, TheShippedExampleFileNamesTheSystemsLeftovers)
{
    writeRules(dvtest::readFile(dvtest::sourceDir() + "/resources/service/clean_rules.example.json"));
    // These are real folders of the machine, but the test only looks the rules up and cleans
    // nothing.
    EXPECT_EQ(rulePaths("linux.vartmp"), std::vector<std::string>{"/var/tmp"});
    EXPECT_EQ(rulePaths("linux.crash"), std::vector<std::string>{"/var/crash"});
    EXPECT_EQ(rulePaths("linux.coredump"), std::vector<std::string>{"/var/lib/systemd/coredump"});
    EXPECT_FALSE(hasRule("win.temp"));
}

TEST_F(SvcCleanRulesTest, PathHelpers)
{
    struct Case {
        const char *in;
        const char *out;
    };
    const Case normalized[] = {
        {"/a//b/", "/a/b"}, {"\\\\?\\/a/b", "/a/b"}, {"/a/./b/../c", "/a/c"}, {"/", "/"}, {"///", "/"}, {"", ""},
    };
    for (const Case &c : normalized) {
        EXPECT_EQ(NormalizeFullPath(c.in), c.out) << c.in;
    }
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof(cwd)), nullptr);
    EXPECT_EQ(NormalizeFullPath("rel/x/"), platform::joinPath(cwd, "rel/x"));
    EXPECT_EQ(ToLongPath("/a/b"), "/a/b");

    struct Under {
        const char *path;
        const char *root;
        bool under;
    };
    // A match must end at a path component: "/w/TempX" begins with "/w/Temp" but is a sibling.
    // Case counts, a trailing slash on the root does not, and an empty path or root matches
    // nothing.
    const Under unders[] = {
        {"/w/Temp", "/w/Temp", true},   {"/w/Temp/a", "/w/Temp", true}, {"/w/TempX", "/w/Temp", false},
        {"/w/temp/a", "/w/Temp", false}, {"/w/Temp/a", "/w/Temp/", true}, {"", "/w", false},
        {"/w", "", false},               {"/x", "/", true},
    };
    for (const Under &u : unders) {
        EXPECT_EQ(IsPathUnder(u.path, u.root), u.under) << u.path << " under " << u.root;
    }

    std::string out;
    const std::string f = env().root() + "/small";
    EXPECT_FALSE(ReadSmallFile(f, out)); // missing
    ASSERT_TRUE(dvtest::writeFile(f, ""));
    EXPECT_FALSE(ReadSmallFile(f, out)); // empty
    // The limit is the same as for the rule file: 1048576 bytes are read, one more is refused.
    ASSERT_TRUE(dvtest::writeFile(f, std::string(1048576, 'a')));
    EXPECT_TRUE(ReadSmallFile(f, out));
    EXPECT_EQ(out.size(), 1048576u);
    ASSERT_TRUE(dvtest::writeFile(f, std::string(1048577, 'a')));
    EXPECT_FALSE(ReadSmallFile(f, out));
}

} // namespace
