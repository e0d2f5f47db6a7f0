/*
 * Checks the path rules that decide where cleaning may go, first on plain strings and then on real
 * folders in the test environment. Normalizing, containment and name matching are tested alone.
 * The CleanResolve tests then pass whole rules to resolveRule, which turns named base folders and
 * wildcards into paths and reports refused roots as error texts in place of paths. These tests
 * also change the environment as they go, by writing user-dirs.dirs or unsetting TMPDIR, so the
 * order of their steps matters.
 */
#include "dovrel/clean/CleanPaths.h"
#include "dovrel/clean/RuleResolver.h"

#include "CleanTestUtil.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using namespace dvclean;
using cleantest::absRule;
using cleantest::makeFile;

namespace {

QString qs(const std::string &s)
{
    return QString::fromStdString(s);
}

} // namespace

TEST(CleanPaths, NormalizeAndContainment)
{
    // Outer spaces, doubled slashes, "." and ".." are removed and the root stays "/". A backslash
    // is kept, since it is a legal character in a Linux file name.
    const struct {
        const char *in;
        const char *out;
    } norm[] = {{"  /home//me//  ", "/home/me"}, {"/tmp/../etc", "/etc"}, {"/a/./b/", "/a/b"},
                {"/", "/"},                       {"   ", ""},            {"/a\\b", "/a\\b"}};
    for (const auto &c : norm) {
        EXPECT_EQ(normalizePath(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
    }
    // Containment goes by whole segments and exact letter case: /t/rootx only shares letters with
    // /t/root, and /t/ROOT is another folder. An empty path or an empty root contains nothing.
    const struct {
        const char *path;
        const char *root;
        bool inside;
    } cont[] = {{"/t/root", "/t/root", true},   {"/t/root/x", "/t/root", true}, {"/t/rootx", "/t/root", false},
                {"/t/Root/x", "/t/root", false}, {"/t/ROOT", "/t/root", false}, {"/x", "/", true},
                {"", "/t", false},               {"/t", "", false}};
    for (const auto &c : cont) {
        EXPECT_EQ(isUnderOrEqual(QString::fromLatin1(c.path), QString::fromLatin1(c.root)), c.inside)
            << c.path << " in " << c.root;
    }
}

TEST(CleanPaths, WildcardMatchIgnoresLetterCaseOnly)
{
    EXPECT_TRUE(wildcardMatch("*.lock", "a.lock"));
    EXPECT_TRUE(wildcardMatch("*.lock", "B.LOCK"));
    EXPECT_FALSE(wildcardMatch("*.lock", "a.lock.bak"));
    // "$" and "~" stand for themselves here; only "*" and "?" are wildcards.
    EXPECT_TRUE(wildcardMatch("~$*", "~$doc.docx"));
    EXPECT_TRUE(wildcardMatch("thumbcache_*.db", "thumbcache_256.db"));
    // "?" takes exactly one character, also outside ASCII, and the next line shows that it cannot
    // match none.
    EXPECT_TRUE(wildcardMatch("a?c", QStringLiteral("a缓c")));
    EXPECT_FALSE(wildcardMatch("a?c", "ac"));
}

// Adds nothing to the shared environment; it gives these tests a suite name of their own.
class CleanResolve : public cleantest::CleanEnvTest {};

TEST_F(CleanResolve, ProtectedLocationsAreRefused)
{
    const QString home = qs(env().home());
    EXPECT_TRUE(isProtectedPath(home));
    EXPECT_TRUE(isProtectedPath(QStringLiteral("/")));
    // An empty path counts as protected, so a base folder that could not be found is refused too.
    EXPECT_TRUE(isProtectedPath(QString()));
    EXPECT_TRUE(isProtectedPath(home + "/Desktop"));
    // The user's folders are protected with their contents, while the home folder is protected
    // only as itself: .cache below it may be cleaned.
    EXPECT_TRUE(isProtectedPath(home + "/Documents/x/y"));
    EXPECT_TRUE(isProtectedPath(QStringLiteral("/usr/share")));
    EXPECT_TRUE(isProtectedPath(QStringLiteral("/etc")));
    EXPECT_TRUE(isProtectedPath(QStringLiteral("/var/lib/dpkg")));
    EXPECT_TRUE(isProtectedPath(QStringLiteral("/lib")));
    EXPECT_TRUE(isProtectedPath(qs(env().dataHome() + "/Dovrel/data")));
    EXPECT_FALSE(isProtectedPath(home + "/.cache"));
    // Shares its first letters with Desktop but is a different folder.
    EXPECT_FALSE(isProtectedPath(home + "/DesktopOld"));
    EXPECT_FALSE(isProtectedPath(qs(env().tempDir())));

    // A user folder moved by user-dirs.dirs is protected where it now lies.
    dvtest::writeFile(env().configHome() + "/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
    EXPECT_TRUE(isProtectedPath(home + "/Papers/a"));

    CleanRule rule;
    rule.id = "r";
    rule.roots << CleanRuleRoot{"USERPROFILE", ""} << CleanRuleRoot{"USERPROFILE", "Desktop"}
               << CleanRuleRoot{"SYSTEMDRIVE", ""} << CleanRuleRoot{"FOO", "x"} << CleanRuleRoot{"WINDIR", "Temp"};
    const ResolvedRule r = resolveRule(rule);
    EXPECT_TRUE(r.paths.isEmpty());
    // One error for each root, in the order given. Refused roots are named by their resolved path,
    // unknown ones by the key from the rule; a bad root does not stop the ones after it.
    EXPECT_EQ(r.errors, (QStringList{QStringLiteral("拒绝（受保护路径）: ") + home,
                                     QStringLiteral("拒绝（受保护路径）: ") + home + "/Desktop",
                                     QStringLiteral("拒绝（受保护路径）: /"), QStringLiteral("未知根: FOO"),
                                     QStringLiteral("未知根: WINDIR")}));
}

TEST_F(CleanResolve, BaseFoldersAndTargets)
{
    // Profiles with caches; one profile is a link that leads out of the root.
    const std::string ud = env().dataHome() + "/Google/Chrome/User Data";
    makeFile(ud + "/Default/Cache/a", 1);
    makeFile(ud + "/Profile 1/Cache/b", 1);
    makeFile(ud + "/ShaderCache/c", 1);
    makeFile(env().root() + "/outside/Cache/victim", 1);
    // The link would match "*" as a profile and lead to a Cache folder outside the root, so it
    // must be skipped and reported.
    ASSERT_EQ(::symlink((env().root() + "/outside").c_str(), (ud + "/Linked").c_str()), 0);
    // A folder named like a target in other letter case is another folder here.
    makeFile(ud + "/Profile 2/cache/d", 1);
    makeFile(ud + "/Profile 2/CACHE/e", 1);

    CleanRule rule;
    rule.id = "b";
    // The key is accepted in lower case, and the backslashes of the rule's text are taken as
    // separators.
    rule.roots << CleanRuleRoot{"localappdata", "Google\\Chrome\\User Data"};
    // "*\\Cache" already finds Default/Cache, so the third target repeats it and must not list it
    // twice. GPUCache does not exist and is left out without an error.
    rule.targets << "*\\Cache" << "ShaderCache" << "Default/Cache" << "GPUCache";
    const ResolvedRule r = resolveRule(rule);
    // Sorted because the order of the found folders is not part of what is tested.
    QStringList sorted = r.paths;
    sorted.sort();
    EXPECT_EQ(sorted.join("|").toStdString(),
              (QStringList{qs(ud + "/Default/Cache"), qs(ud + "/Profile 1/Cache"), qs(ud + "/ShaderCache")})
                  .join("|")
                  .toStdString());
    EXPECT_EQ(r.errors, QStringList{QStringLiteral("跳过（reparse point）: ") + qs(ud + "/Linked")});

    EXPECT_EQ(baseFolder("TEMP"), qs(env().tempDir()));
    EXPECT_EQ(baseFolder(" tmp "), qs(env().tempDir()));
    EXPECT_EQ(baseFolder("APPDATA"), qs(env().configHome()));
    EXPECT_EQ(baseFolder("USERPROFILE"), qs(env().home()));
    EXPECT_EQ(baseFolder("CACHE"), qs(env().root() + "/cache"));
    EXPECT_TRUE(baseFolder("WINDIR").isEmpty());
    // Done last, since the checks above need TMPDIR; without it the base folder falls back to
    // /tmp.
    env().unsetVar("TMPDIR");
    EXPECT_EQ(baseFolder("TEMP"), QStringLiteral("/tmp"));
}

TEST_F(CleanResolve, RootsThatAreLinksOrMountsAreSkipped)
{
    const std::string root = env().root() + "/r";
    makeFile(root + "/real/f", 1);
    // The target "elsewhere" is not created here: the link is reported for being a link, whether
    // or not it leads somewhere.
    ASSERT_EQ(::symlink((env().root() + "/elsewhere").c_str(), (root + "/link").c_str()), 0);
    const ResolvedRule r = resolveRule(absRule(root + "/*"));
    EXPECT_EQ(r.paths, QStringList{qs(root + "/real")});
    EXPECT_EQ(r.errors, QStringList{QStringLiteral("跳过（reparse point）: ") + qs(root + "/link")});

    // A mount crossing: /proc is the root of a filesystem of its own.
    EXPECT_TRUE(isReparsePoint(QStringLiteral("/proc")));
    EXPECT_FALSE(isReparsePoint(qs(root + "/real")));
    // The check also applies to a root that is named outright, not only to folders found through a
    // wildcard.
    const ResolvedRule m = resolveRule(absRule("/proc"));
    EXPECT_TRUE(m.paths.isEmpty());
    EXPECT_EQ(m.errors, QStringList{QStringLiteral("跳过（reparse point）: /proc")});
}

TEST_F(CleanResolve, WildcardExpansion)
{
    const std::string root = env().root() + "/w";
    // 100 files more than the limit, so the first check below sees the list cut at 2000.
    for (int i = 0; i < 2100; ++i) {
        makeFile(root + "/many/f" + std::to_string(i), 0);
    }
    EXPECT_EQ(expandWildcards(qs(root + "/many/*")).size(), 2000);
    // Matches f10 to f19, ten names; f1 is too short and f100 too long. Backslashes work as
    // separators in patterns.
    EXPECT_EQ(expandWildcards(qs(root + "\\many\\f1?")).size(), 10);
    EXPECT_TRUE(expandWildcards(QStringLiteral("relative/*")).isEmpty());
    // A wildcard segment that matches nothing ends the expansion, so the plain "x" after it yields
    // no path.
    EXPECT_TRUE(expandWildcards(qs(root + "/none*/x")).isEmpty());
    // Plain segments are not checked for existence.
    EXPECT_EQ(expandWildcards(qs(root + "/absent")), QStringList{qs(root + "/absent")});
    EXPECT_EQ(expandWildcards(QStringLiteral("/")), QStringList{QStringLiteral("/")});
}
