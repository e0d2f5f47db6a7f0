/*
 * Exercises LocalGroupPolicy from end to end: small policy definition files are written,
 * Initialize reads them, SetPolicy and SetSecPolicy change values by name, and the group policy
 * sections and the registry are then checked separately. The helpers build the XML text and the
 * fixture places it under a SystemRoot of its own, so SetUp has to finish before a test calls
 * Initialize. Written values are read back through platform::GroupPolicy and platform::Registry,
 * not through the object under test. One case needs a process without root rights, so a test
 * starts this same program again under another uid and judges its output.
 */
#include "Universal/HResult.h"
#include "Universal/LocalGroupPolicy.h"
#include "platform/fs/Paths.h"
#include "platform/registry/GroupPolicy.h"
#include "platform/registry/Registry.h"

#include "support/ChildProcess.h"
#include "support/TestEnv.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

using namespace universal;
using platform::GpoSection;
using platform::Hive;

namespace {

const std::string kTest = "Software\\Policies\\Test";

// Builds one policy element whose two texts are references derived from the name: "GuestAuth"
// gives $(string.GuestAuth) and $(string.GuestAuth_Help), the ids a string table must hold to
// resolve them. Arguments are pasted in without XML escaping, so they must not contain quotes, "<"
// or "&".
std::string policy(const std::string &name, const std::string &cls, const std::string &key,
                   const std::string &valueName, const std::string &inner = std::string())
{
    std::string p = "<policy name=\"" + name + "\" class=\"" + cls + "\" displayName=\"$(string." + name
                    + ")\" explainText=\"$(string." + name + "_Help)\" key=\"" + key + "\"";
    // An empty name leaves the attribute out altogether, which is how a policy without a value is
    // described.
    if (!valueName.empty()) {
        p += " valueName=\"" + valueName + "\"";
    }
    return p + ">" + inner + "</policy>\n";
}

// Wraps policy elements in a definitions document. The prefix becomes the key under which
// policies() groups them, and namespaced = false drops the default namespace so that plain
// documents are covered too.
std::string admx(const std::string &prefix, const std::string &policies, bool namespaced = true)
{
    return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<policyDefinitions")
           + (namespaced ? " xmlns=\"urn:test:policy-definitions\"" : "") + " revision=\"1.0\">\n"
           + "<policyNamespaces><target prefix=\"" + prefix + "\" namespace=\"Test." + prefix
           + "\"/></policyNamespaces>\n<policies>\n" + policies + "</policies>\n</policyDefinitions>\n";
}

// Takes a vector of pairs, not a map, because the order and the repeated ids must reach the file:
// one test depends on the same id appearing twice.
std::string adml(const std::vector<std::pair<std::string, std::string>> &strings)
{
    std::string s = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<policyDefinitionResources "
                    "xmlns=\"urn:test:policy-definitions\"><resources><stringTable>\n";
    for (const auto &e : strings) {
        s += "<string id=\"" + e.first + "\">" + e.second + "</string>\n";
    }
    return s + "</stringTable></resources></policyDefinitionResources>\n";
}

class LocalGroupPolicyTest : public dvtest::TempEnvTest {
protected:
    // The base class goes first because env() is used right after it. LC_ALL and LC_MESSAGES take
    // precedence over LANG, so values inherited from the developer's shell would otherwise replace
    // the zh-CN system language the tests expect.
    void SetUp() override
    {
        dvtest::TempEnvTest::SetUp();
        env().setVar("SystemRoot", env().path("windows"));
        env().unsetVar("LC_ALL");
        env().unsetVar("LC_MESSAGES");
        env().setVar("LANG", "zh_CN.UTF-8");
        writeDefinitions();
    }

    // The name is appended to the folder as it stands, so a "../" in it leaves PolicyDefinitions.
    // The language name test uses this to plant a file next to the folder.
    void put(const std::string &rel, const std::string &text)
    {
        dvtest::writeFile(env().path("windows/PolicyDefinitions/" + rel), text);
    }

    void writeDefinitions()
    {
        // The order of these policies is part of the tests, which look up alpha[0] and alpha[1] by
        // position. The values 5 and 7 differ from the plain 1 and 0, so a result shows whether
        // the file's own values were used. "Odd" has a class that SetPolicy does not act on, yet
        // it is still listed among the nine.
        const std::string alpha =
            "<!-- network -->\n"
            + policy("GuestAuth", "Machine", kTest + "\\Net", "AllowGuest",
                     "<enabledValue><decimal value=\"5\"/></enabledValue>"
                     "<disabledValue><decimal value=\"7\"/></disabledValue>")
            + policy("NoValue", "Machine", kTest + "\\None", "")
            + policy("BothPol", "Both", kTest + "\\Both", "BothValue")
            + policy("Odd", "Computer", kTest + "\\Odd", "OddValue")
            + policy("Parent", "Machine", kTest + "\\Tree", "ParentValue")
            + policy("Child", "Machine", kTest + "\\Tree\\Leaf", "ChildValue")
            + policy("Shared", "Machine", kTest + "\\Shared", "SharedValue")
            + policy("Other", "Machine", kTest + "\\Shared", "OtherValue")
            + "<unknownElement/>\n"
            + policy("UserPol", "user", kTest + "\\User", "UserValue");
        put("Alpha.admx", admx("alpha", alpha));
        // The repeated GuestAuth id shows which of two texts is kept. The zh-CN table below holds
        // a different text for the same id, so the language that was picked can be told from the
        // result.
        put("fr-FR/Alpha.adml", adml({{"GuestAuth", "Invités 1"}, {"GuestAuth_Help", "Aide"}, {"GuestAuth", "Invités 2"}}));
        put("zh-CN/Alpha.adml", adml({{"GuestAuth", "来宾"}}));

        // Three variations in one file: an upper-case extension, no XML namespace, and a second
        // policy with the value name AllowGuest, which makes a lookup by value name ambiguous.
        put("beta.ADMX", admx("beta", policy("BetaPol", "User", "Software\\Policies\\Beta", "BetaValue")
                                          + policy("BetaGuest", "Machine", "Software\\Policies\\Beta", "AllowGuest"),
                              false));
        put("zh-CN/beta.ADML", adml({{"BetaPol", "贝塔"}}));

        // "Half" has neither explainText nor valueName. A missing valueName alone is accepted, as
        // NoValue in Alpha shows. The complete policy before it is there to show that it gets
        // dropped along with the file.
        put("broken.admx", admx("gamma", policy("Gamma", "Machine", "K", "GammaValue")
                                             + "<policy name=\"Half\" class=\"Machine\" displayName=\"x\" key=\"K\"/>"));
        // The same prefix and policy name in two files with different keys, so the key that
        // survives tells which file won.
        put("dup1.admx", admx("dup", policy("DupPol", "Machine", kTest + "\\One", "DupValue")));
        put("dup2.admx", admx("dup", policy("DupPol", "Machine", kTest + "\\Two", "DupValue")));
        put("sub/deep.admx", admx("deep", policy("Deep", "Machine", "K", "DeepValue")));
        put("notxml.admx", "<policyDefinitions><policies>");
    }

    // Returns the raw file contents, so that two calls can be compared to prove that a failed
    // change left the saved section exactly as it was.
    static std::string sectionText(GpoSection section)
    {
        return dvtest::readFile(platform::GroupPolicy::sectionFilePath(section));
    }

    // Looks through a GroupPolicy opened just for this call, so changes held only in the memory of
    // the object under test do not count. A failed open also gives false, the same answer as a
    // missing value.
    static bool sectionHas(GpoSection section, const std::string &key, const std::string &name,
                           std::uint32_t *value = nullptr)
    {
        platform::GroupPolicy gpo;
        platform::RegValue v;
        if (gpo.open() != platform::kOk || gpo.getValue(section, key, name, v) != platform::kOk) {
            return false;
        }
        if (value) {
            *value = std::uint32_t(v.number);
        }
        return true;
    }

    // Reads the live registry, the second place a policy change must reach. The caller's number is
    // left alone when the read fails, which is why some tests preset it to 9 before expecting 0.
    static bool registryHas(Hive hive, const std::string &key, const std::string &name, std::uint32_t *value = nullptr)
    {
        std::uint32_t v = 0;
        const bool ok = platform::Registry::getDword(hive, key, name, v) == platform::kOk;
        if (ok && value) {
            *value = v;
        }
        return ok;
    }
};

} // namespace

TEST_F(LocalGroupPolicyTest, ReadsTheDefinitionsFolder)
{
    LocalGroupPolicy lgp;
    ASSERT_EQ(lgp.Initialize("fr-FR"), kSOk);
    // The system language comes from LANG (zh_CN.UTF-8 becomes zh-CN) and is not replaced by the
    // language passed to Initialize.
    EXPECT_EQ(lgp.systemLocaleName(), "zh-CN");
    const PolicyMap &map = lgp.policies();

    std::vector<std::string> prefixes;
    for (const auto &e : map) {
        prefixes.push_back(e.first);
    }
    // gamma lost its file to one incomplete policy; sub-folders are not walked; notxml does not parse.
    EXPECT_EQ(prefixes, (std::vector<std::string> {"alpha", "beta", "dup"}));

    const auto &alpha = map.at("alpha");
    ASSERT_EQ(alpha.size(), 9u); // the comment and the unknown element are skipped
    EXPECT_EQ(alpha[0].first, "Invités 2"); // asked language, later text of a repeated id
    EXPECT_EQ(alpha[0].second.explainText, "Aide");
    EXPECT_EQ(alpha[0].second.prefix, "alpha");
    EXPECT_EQ(alpha[0].second.key, kTest + "\\Net");
    EXPECT_EQ(alpha[0].second.enabledValue, std::optional<std::uint32_t>(5));
    EXPECT_EQ(alpha[0].second.disabledValue, std::optional<std::uint32_t>(7));
    EXPECT_EQ(alpha[1].second.displayName, "$(string.NoValue)"); // id the table lacks
    // Without a valueName the optional stays empty, and neither class flag is set below although
    // the file says class "Machine".
    EXPECT_FALSE(alpha[1].second.valueName.has_value());
    EXPECT_FALSE(alpha[1].second.enabledValue.has_value());
    EXPECT_FALSE(alpha[1].second.user || alpha[1].second.machine);

    const auto &beta = map.at("beta");
    ASSERT_EQ(beta.size(), 2u);
    EXPECT_EQ(beta[0].first, "贝塔"); // no fr-FR file: the system language's
    EXPECT_EQ(beta[1].second.displayName, "$(string.BetaGuest)");

    ASSERT_EQ(map.at("dup").size(), 1u);
    EXPECT_EQ(map.at("dup")[0].second.key, kTest + "\\Two"); // the file walked later wins

    // A reference with nothing after its opening part is looked up under the empty id, and comes
    // back unchanged when the table lacks it. Text that is no reference is returned as it is, even
    // if the table has an id of the same spelling.
    EXPECT_EQ(resolvePolicyString("$(string.", {{"", "empty id"}}), "empty id");
    EXPECT_EQ(resolvePolicyString("$(string.", {}), "$(string.");
    EXPECT_EQ(resolvePolicyString("plain", {{"plain", "x"}}), "plain");
}

TEST_F(LocalGroupPolicyTest, LanguageNamesCannotLeaveTheDefinitionsFolder)
{
    // This file really exists at the place "../evil" points to, so joining the language name to
    // the folder unchecked would yield "outside" instead of the Chinese text.
    put("../evil/Alpha.adml", adml({{"GuestAuth", "outside"}}));
    LocalGroupPolicy lgp;
    ASSERT_EQ(lgp.Initialize("../evil"), kSOk);
    EXPECT_EQ(lgp.policies().at("alpha")[0].first, "来宾"); // fell back to the system language

    // The encoding and the modifier are cut off and the underscore becomes a hyphen. The lines
    // after it stack stronger variables on top without clearing LANG: "C" in LC_MESSAGES hides the
    // French setting, and a malformed LC_ALL ends in en-US instead of being passed on as a folder
    // name.
    env().setVar("LANG", "fr_FR.UTF-8@euro");
    EXPECT_EQ(LocalGroupPolicy::localeNameFromEnvironment(), "fr-FR");
    env().setVar("LC_MESSAGES", "C");
    EXPECT_EQ(LocalGroupPolicy::localeNameFromEnvironment(), "en-US");
    env().setVar("LC_ALL", "../x");
    EXPECT_EQ(LocalGroupPolicy::localeNameFromEnvironment(), "en-US");
}

TEST_F(LocalGroupPolicyTest, SetsPoliciesInTheSectionsAndTheRegistry)
{
    LocalGroupPolicy lgp;
    // Before Initialize both setters refuse with an argument error, and the check of the section
    // file shows that they created nothing on disk.
    EXPECT_EQ(lgp.SetPolicy("AllowGuest", PolicyState::Enabled), kEInvalidArg);
    EXPECT_EQ(lgp.SetSecPolicy("EnableLUA", true), kEInvalidArg);
    EXPECT_FALSE(platform::isRegularFile(platform::GroupPolicy::sectionFilePath(GpoSection::Machine)));
    ASSERT_EQ(lgp.Initialize(""), kSOk);
    // An object can be initialized once; a second call is refused, and the calls below show that
    // the first one stays in force.
    EXPECT_EQ(lgp.Initialize(""), kEInvalidArg);

    std::uint32_t v = 0;
    EXPECT_EQ(lgp.SetPolicy("allowguest", PolicyState::Enabled), kEFail); // value names keep their case
    ASSERT_EQ(lgp.SetPolicy("AllowGuest", PolicyState::Enabled), kSOk);   // "alpha" comes before "beta"
    EXPECT_TRUE(sectionHas(GpoSection::Machine, kTest + "\\Net", "AllowGuest", &v));
    EXPECT_EQ(v, 5u);
    EXPECT_TRUE(registryHas(Hive::LocalMachine, kTest + "\\Net", "AllowGuest", &v));
    EXPECT_EQ(v, 5u);
    // A machine policy must not leak into the user's hive, and the policy of the same value name
    // in "beta" must not be written either.
    EXPECT_FALSE(registryHas(Hive::CurrentUser, kTest + "\\Net", "AllowGuest"));
    EXPECT_FALSE(registryHas(Hive::LocalMachine, "Software\\Policies\\Beta", "AllowGuest"));
    // Disabled is a stored state of its own: it writes the disabledValue 7 over the 5 and does not
    // remove the value.
    ASSERT_EQ(lgp.SetPolicy("AllowGuest", PolicyState::Disabled), kSOk);
    EXPECT_TRUE(registryHas(Hive::LocalMachine, kTest + "\\Net", "AllowGuest", &v));
    EXPECT_EQ(v, 7u);

    // AllowGuest was the only value under Net, so removing it takes the registry key away as well.
    // That is what makes the repeated call succeed: with no key left there is nothing to do,
    // unlike the SharedValue case below, where the key remains.
    ASSERT_EQ(lgp.SetPolicy("AllowGuest", PolicyState::NotConfigured), kSOk);
    EXPECT_FALSE(sectionHas(GpoSection::Machine, kTest + "\\Net", "AllowGuest"));
    EXPECT_FALSE(platform::Registry::keyExists(Hive::LocalMachine, kTest + "\\Net"));
    EXPECT_EQ(lgp.SetPolicy("AllowGuest", PolicyState::NotConfigured), kSOk); // no key: nothing to remove

    // Failures that write nothing.
    const std::string machineBefore = sectionText(GpoSection::Machine);
    // Three different reasons to fail: a class that is neither user nor machine, a state number
    // outside the enum values used here, and a value name no definition holds. The comparisons
    // after them prove that neither the section file nor the registry was touched.
    EXPECT_EQ(lgp.SetPolicy("OddValue", PolicyState::Enabled), kEFail);
    EXPECT_EQ(lgp.SetPolicy("ParentValue", PolicyState(3)), kEFail);
    EXPECT_EQ(lgp.SetPolicy("NoSuchValue", PolicyState::Enabled), kEFail);
    EXPECT_EQ(sectionText(GpoSection::Machine), machineBefore);
    EXPECT_FALSE(platform::Registry::keyExists(Hive::LocalMachine, kTest + "\\Odd"));
    EXPECT_FALSE(platform::Registry::keyExists(Hive::LocalMachine, kTest + "\\Tree"));

    // The last value of a key beside a sub-key: the key stays.
    ASSERT_EQ(lgp.SetPolicy("ParentValue", PolicyState::Enabled), kSOk);
    // ChildValue lives in Tree\Leaf, below the key that is about to lose its last value. Deleting
    // Tree at that point would take the sub-key's value with it.
    ASSERT_EQ(lgp.SetPolicy("ChildValue", PolicyState::Enabled), kSOk);
    ASSERT_EQ(lgp.SetPolicy("ParentValue", PolicyState::NotConfigured), kSOk);
    EXPECT_FALSE(registryHas(Hive::LocalMachine, kTest + "\\Tree", "ParentValue"));
    EXPECT_TRUE(registryHas(Hive::LocalMachine, kTest + "\\Tree\\Leaf", "ChildValue"));
    EXPECT_TRUE(sectionHas(GpoSection::Machine, kTest + "\\Tree\\Leaf", "ChildValue"));

    // The key is there but the value is not: the removal fails and nothing is saved.
    ASSERT_EQ(lgp.SetPolicy("OtherValue", PolicyState::Enabled), kSOk);
    // Taken after OtherValue was saved, so the comparison covers a section that has contents to
    // lose.
    const std::string withOther = sectionText(GpoSection::Machine);
    EXPECT_EQ(lgp.SetPolicy("SharedValue", PolicyState::NotConfigured), kEFileNotFound);
    EXPECT_EQ(sectionText(GpoSection::Machine), withOther);
    EXPECT_TRUE(registryHas(Hive::LocalMachine, kTest + "\\Shared", "OtherValue"));

    // A user policy goes to the user section and the user's hive only.
    ASSERT_EQ(lgp.SetPolicy("UserValue", PolicyState::Enabled), kSOk);
    EXPECT_TRUE(sectionHas(GpoSection::User, kTest + "\\User", "UserValue"));
    EXPECT_TRUE(registryHas(Hive::CurrentUser, kTest + "\\User", "UserValue"));
    EXPECT_FALSE(registryHas(Hive::LocalMachine, kTest + "\\User", "UserValue"));
}

TEST_F(LocalGroupPolicyTest, APolicyOfBothClassesChangesBothSectionsOrNeither)
{
    {
        // The user section holds the value; the machine section only the key.
        platform::GroupPolicy gpo;
        // The inner scope ends this GroupPolicy before LocalGroupPolicy is initialized, and both
        // sections are saved first, so the object under test starts from the stored state.
        ASSERT_EQ(gpo.open(), platform::kOk);
        ASSERT_EQ(gpo.setValue(GpoSection::User, kTest + "\\Both", "BothValue", platform::RegValue::fromDword(1)),
                  platform::kOk);
        ASSERT_EQ(gpo.setValue(GpoSection::Machine, kTest + "\\Both", "Else", platform::RegValue::fromDword(1)),
                  platform::kOk);
        ASSERT_EQ(gpo.save(GpoSection::User), platform::kOk);
        ASSERT_EQ(gpo.save(GpoSection::Machine), platform::kOk);
    }
    LocalGroupPolicy lgp;
    ASSERT_EQ(lgp.Initialize(""), kSOk);
    // Removal would work in the user section, where the value exists, but fails in the machine
    // section, whose key holds "Else" and no BothValue. The error of the failing half is returned
    // for the whole change.
    EXPECT_EQ(lgp.SetPolicy("BothValue", PolicyState::NotConfigured), kEFileNotFound);
    // A later save (of another policy) still carries the user's value: the failed change was undone.
    ASSERT_EQ(lgp.SetPolicy("ParentValue", PolicyState::Enabled), kSOk);
    EXPECT_TRUE(sectionHas(GpoSection::User, kTest + "\\Both", "BothValue"));
    EXPECT_TRUE(registryHas(Hive::CurrentUser, kTest + "\\Both", "BothValue"));

    // BothPol defines no disabledValue, so Disabled writes 0. Presetting v to 9 makes sure that
    // the zero came from the registry, and both hives are checked because the class is "Both".
    ASSERT_EQ(lgp.SetPolicy("BothValue", PolicyState::Disabled), kSOk);
    std::uint32_t v = 9;
    EXPECT_TRUE(registryHas(Hive::CurrentUser, kTest + "\\Both", "BothValue", &v));
    EXPECT_EQ(v, 0u);
    v = 9;
    EXPECT_TRUE(registryHas(Hive::LocalMachine, kTest + "\\Both", "BothValue", &v));
    EXPECT_EQ(v, 0u);
}

TEST_F(LocalGroupPolicyTest, SecurityOptionsWriteOnlyDwordsOfTheTable)
{
    LocalGroupPolicy lgp;
    ASSERT_EQ(lgp.Initialize(""), kSOk);
    // Pins the size of the option table: adding or removing an entry means changing this number
    // too.
    EXPECT_EQ(lgp.securityOptions().size(), 58u);

    const std::string winreg = "System\\CurrentControlSet\\Control\\SecurePipeServers\\Winreg\\";
    const std::string system = "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
    // Puts a text value in place first, so that a refused write which nevertheless changed or
    // replaced it would be noticed at the end.
    ASSERT_EQ(platform::Registry::setValue(Hive::LocalMachine, system, "LegalNoticeText",
                                           platform::RegValue::fromStrings({"a", "b"})),
              platform::kOk);
    struct Case {
        const char *name;
        bool enable;
        long result;
    };
    // The refused rows cover types other than a DWORD, wrong case and an unknown name.
    // LegalNoticeText is tried both ways because turning an option off must not get round the type
    // check. The last three rows are accepted and checked in the registry below.
    const Case cases[] = {
        {"Machine", true, kEInvalidArg}, // REG_MULTI_SZ
        {"LegalNoticeText", true, kEInvalidArg},
        {"LegalNoticeText", false, kEInvalidArg},
        {"FullPrivilegeAuditing", true, kEInvalidArg}, // REG_BINARY
        {"CachedLogonsCount", false, kEInvalidArg},    // REG_SZ
        {"enablelua", true, kEInvalidArg},             // names keep their case
        {"NotAnOption", true, kEInvalidArg},
        {"EnableLUA", false, kSOk},
        {"EnableSecuritySignature", true, kSOk},
        {"LimitBlankPasswordUse", true, kSOk},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lgp.SetSecPolicy(c.name, c.enable), c.result);
    }
    // The option "Machine" is present in the table with its own key, so its refusal above is due
    // to its type and not to a failed lookup. The refusal also created no key.
    EXPECT_EQ(lgp.securityOptions().at("Machine").key, winreg + "AllowedExactPaths");
    EXPECT_FALSE(platform::Registry::keyExists(Hive::LocalMachine, winreg + "AllowedExactPaths"));
    platform::RegValue text;
    ASSERT_EQ(platform::Registry::getValue(Hive::LocalMachine, system, "LegalNoticeText", text), platform::kOk);
    EXPECT_EQ(text, platform::RegValue::fromStrings({"a", "b"}));

    std::uint32_t v = 9;
    EXPECT_TRUE(registryHas(Hive::LocalMachine, system, "EnableLUA", &v));
    EXPECT_EQ(v, 0u);
    EXPECT_TRUE(registryHas(Hive::LocalMachine, "System\\CurrentControlSet\\Services\\LanManServer\\Parameters",
                            "EnableSecuritySignature", &v));
    EXPECT_EQ(v, 1u);
    // EnableSecuritySignature went to the LanManServer key; the workstation's key must not have
    // been created along the way.
    EXPECT_FALSE(platform::Registry::keyExists(Hive::LocalMachine,
                                               "System\\CurrentControlSet\\Services\\LanmanWorkstation\\Parameters"));
    EXPECT_TRUE(registryHas(Hive::LocalMachine, "System\\CurrentControlSet\\Control\\Lsa", "LimitBlankPasswordUse", &v));
    EXPECT_EQ(v, 1u);
    EXPECT_TRUE(platform::isRegularFile(platform::GroupPolicy::sectionFilePath(GpoSection::Machine))); // saved
}

// Runs only as the non-root child of the test below.
TEST(LocalGroupPolicyChild, NotElevated)
{
    // The variable is set by the parent test. In an ordinary run of the whole program this test
    // skips itself, as it would fail under root.
    if (!std::getenv("DV_GP_CHILD")) {
        GTEST_SKIP() << "runs only as a child of NotElevatedIsRefused";
    }
    dvtest::TestEnv env;
    env.setVar("SystemRoot", env.path("windows"));
    ASSERT_NE(::geteuid(), 0u);
    LocalGroupPolicy lgp;
    // A refused Initialize leaves the object uninitialized, so the setters give the same argument
    // error as on a fresh object.
    EXPECT_EQ(lgp.Initialize(""), kEAccessDenied);
    EXPECT_EQ(lgp.SetSecPolicy("EnableLUA", true), kEInvalidArg);
    EXPECT_EQ(lgp.SetPolicy("AllowGuest", PolicyState::Enabled), kEInvalidArg);
    platform::GroupPolicy gpo;
    EXPECT_EQ(gpo.open(), platform::kAccessDenied);
    std::error_code ec;
    // A registry folder that was never created and one that is empty both count as nothing
    // written. The error_code overloads report trouble without throwing.
    EXPECT_TRUE(!std::filesystem::exists(env.registryDir(), ec) || std::filesystem::is_empty(env.registryDir(), ec));
}

TEST_F(LocalGroupPolicyTest, NotElevatedIsRefused)
{
    // Only root may switch the child to a foreign uid, so without it the test is skipped.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to start a child under another uid";
    }
    char self[4096] = {0};
    // readlink adds no terminating zero. Passing one byte less than the zeroed buffer keeps the
    // path terminated even if it fills the space.
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    dvtest::ChildOptions options;
    options.uid = 65534;
    options.gid = 65534;
    options.env["DV_GP_CHILD"] = "1";
    options.env["TMPDIR"] = "/tmp";
    const dvtest::ChildResult r = dvtest::runChild(self, {"--gtest_filter=LocalGroupPolicyChild.NotElevated"}, options);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    // Exit code 0 is not proof enough: gtest also returns it when the test was skipped or the
    // filter matched nothing. The summary line shows that one test really ran and passed.
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
}

TEST_F(LocalGroupPolicyTest, TheShippedDefinitionsHoldTheGuestLogonPolicy)
{
    // Replaces the folder prepared by SetUp with the definitions kept in the source tree. This
    // must come before Initialize, which reads them.
    env().setVar("SystemRoot", dvtest::sourceDir() + "/resources");
    LocalGroupPolicy lgp;
    ASSERT_EQ(lgp.Initialize(""), kSOk);
    ASSERT_EQ(lgp.policies().count("dovrelnetwork"), 1u);
    // The empty language name falls back to the system language, zh-CN from SetUp, hence the
    // Chinese text. The policy also has to stay first in its file.
    EXPECT_EQ(lgp.policies().at("dovrelnetwork")[0].first, "启用不安全的来宾登录");
    ASSERT_EQ(lgp.SetPolicy("AllowInsecureGuestAuth", PolicyState::Enabled), kSOk);
    std::uint32_t v = 0;
    EXPECT_TRUE(registryHas(Hive::LocalMachine, "Software\\Policies\\Microsoft\\Windows\\LanmanWorkstation",
                            "AllowInsecureGuestAuth", &v));
    EXPECT_EQ(v, 1u);
}
