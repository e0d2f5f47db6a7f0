/*
 * Exercises the registry calls end to end, down to the JSON hive files they keep, with those files
 * in the test environment's own folder. A typical case writes through one call and reads back
 * through another; some also inspect or damage a hive file to pin its format and the recovery from
 * bad content. Two cases fork children, one for concurrent writers and one for a user without
 * rights to the machine hives. Recovery has one outcome throughout: the bad file is renamed to end
 * in .corrupt and the caller sees an empty hive.
 */
#include "platform/fs/Paths.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryHive.h"

#include "support/TestEnv.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <json/json.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace platform;

namespace {

class RegistryTest : public dvtest::TempEnvTest {
protected:
    std::string hiveFile(Hive hive) { return Registry::hiveFilePath(hive); }
};

// Runs `body` in a forked child and answers its exit code (-1 when it did not exit).
template <typename Fn>
int inChild(Fn body)
{
    const pid_t pid = ::fork();
    // _exit keeps the child from returning into the test runner and going on with the remaining
    // tests, and skips the exit handlers and stdio buffers it inherited from the parent.
    if (pid == 0) {
        ::_exit(body());
    }
    int status = 0;
    // The order of the conditions matters: waitpid must not be called with the -1 of a failed
    // fork, which would wait for any child, and status means something only once waitpid has
    // filled it. A death by signal also gives -1, which no real exit code can equal since those
    // run from 0 to 255.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

} // namespace

TEST_F(RegistryTest, HiveFilesLiveInTheOverrideFolderOrTheirDefaultPlaces)
{
    EXPECT_EQ(hiveFile(Hive::CurrentUser), env().registryDir() + "/HKCU.json");
    EXPECT_EQ(hiveFile(Hive::Users), env().registryDir() + "/HKU.json");
    // Without the variable the user's hive falls back to the config home and the machine hives to
    // /var/lib. The machine paths are only compared as text here; this test writes nothing to
    // them.
    env().unsetVar("DOVREL_REGISTRY_DIR");
    EXPECT_EQ(hiveFile(Hive::CurrentUser), env().configHome() + "/dovrel/registry/HKCU.json");
    EXPECT_EQ(hiveFile(Hive::LocalMachine), "/var/lib/dovrel/registry/HKLM.json");
    EXPECT_EQ(hiveFile(Hive::ClassesRoot), "/var/lib/dovrel/registry/HKCR.json");

    // The user's own registry folder is created private.
    ASSERT_EQ(Registry::setDword(Hive::CurrentUser, "Software\\Dovrel", "x", 1), kOk);
    struct stat st {};
    ASSERT_EQ(::stat((env().configHome() + "/dovrel/registry").c_str(), &st), 0);
    // st_mode also carries the file type, so 0777 keeps just the permission bits; 0700 leaves
    // nothing for group and others.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(RegistryTest, NamesOfHivesAndTypes)
{
    // Short and long names are both accepted in either case, but the whole string must match: a
    // trailing separator is enough to refuse HKLM. In rows with ok false the hive column is a
    // filler that is not compared.
    const struct {
        const char *name;
        bool ok;
        Hive hive;
    } hives[] = {
        {"HKCU", true, Hive::CurrentUser},         {"hkey_current_user", true, Hive::CurrentUser},
        {"HKLM", true, Hive::LocalMachine},        {"HKEY_LOCAL_MACHINE", true, Hive::LocalMachine},
        {"HKCR", true, Hive::ClassesRoot},         {"HKU", true, Hive::Users},
        {"HKEY_USERS", true, Hive::Users},         {"HKCC", false, Hive::CurrentUser},
        {"", false, Hive::CurrentUser},            {"HKLM\\", false, Hive::CurrentUser},
    };
    for (const auto &c : hives) {
        // Starts at a hive that most rows do not expect, so a parse that answers true without
        // setting h is noticed there.
        Hive h = Hive::Users;
        EXPECT_EQ(parseHiveName(c.name, h), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(h, c.hive) << c.name;
        }
    }
    for (const RegType t : {RegType::Sz, RegType::ExpandSz, RegType::MultiSz, RegType::Dword, RegType::Qword,
                            RegType::Binary}) {
        // None is not among the types in the loop, so a parse that leaves its output alone fails
        // the comparison.
        RegType back = RegType::None;
        ASSERT_TRUE(parseRegTypeName(regTypeName(t), back)) << regTypeName(t);
        EXPECT_EQ(back, t);
    }
    RegType t;
    // Unlike hive names, type names are matched with their case.
    EXPECT_FALSE(parseRegTypeName("reg_sz", t));
    EXPECT_FALSE(isMachineHive(Hive::CurrentUser));
    EXPECT_TRUE(isMachineHive(Hive::LocalMachine) && isMachineHive(Hive::ClassesRoot) && isMachineHive(Hive::Users));
}

TEST_F(RegistryTest, MissingAndEmptyValuesAreDifferentAnswers)
{
    const std::string key = "Software\\Dovrel\\UserPaths";
    RegValue v;
    EXPECT_EQ(Registry::getValue(Hive::CurrentUser, key, "Root", v), kFileNotFound); // no hive file yet
    EXPECT_FALSE(Registry::keyExists(Hive::CurrentUser, key));

    ASSERT_EQ(Registry::createKey(Hive::CurrentUser, key), kOk);
    EXPECT_TRUE(Registry::keyExists(Hive::CurrentUser, key));
    EXPECT_EQ(Registry::getValue(Hive::CurrentUser, key, "Root", v), kFileNotFound);
    EXPECT_EQ(Registry::getValue(Hive::CurrentUser, key, "", v), kFileNotFound); // no default value

    ASSERT_EQ(Registry::setString(Hive::CurrentUser, key, "Root", ""), kOk);
    // Filled beforehand so that success has to overwrite it: an empty stored string must come back
    // as empty, not as the old content of the variable.
    std::string text = "junk";
    ASSERT_EQ(Registry::getString(Hive::CurrentUser, key, "Root", text), kOk);
    EXPECT_EQ(text, "");
    ASSERT_EQ(Registry::getValue(Hive::CurrentUser, key, "Root", v), kOk);
    EXPECT_EQ(v.type, RegType::Sz);

    // An empty list is a value in its own right. It must keep its type and come back with no
    // strings, neither as missing nor as a list holding one empty string.
    ASSERT_EQ(Registry::setValue(Hive::CurrentUser, key, "Empty", RegValue::fromStrings({})), kOk);
    ASSERT_EQ(Registry::getValue(Hive::CurrentUser, key, "Empty", v), kOk);
    EXPECT_EQ(v.type, RegType::MultiSz);
    EXPECT_TRUE(v.strings.empty());

    ASSERT_EQ(Registry::deleteValue(Hive::CurrentUser, key, "Root"), kOk);
    EXPECT_EQ(Registry::getString(Hive::CurrentUser, key, "Root", text), kFileNotFound);
    // A value already gone and a value under a key that does not exist give the same answer.
    EXPECT_EQ(Registry::deleteValue(Hive::CurrentUser, key, "Root"), kFileNotFound);
    EXPECT_EQ(Registry::deleteValue(Hive::CurrentUser, "Software\\Nope", "Root"), kFileNotFound);
    // A value of another type is not a string or a number.
    std::uint32_t n = 7;
    EXPECT_EQ(Registry::getDword(Hive::CurrentUser, key, "Empty", n), kInvalidData);
    EXPECT_EQ(Registry::getString(Hive::CurrentUser, key, "Empty", text), kInvalidData);
}

TEST_F(RegistryTest, EveryValueTypeRoundTrips)
{
    // Covers the ends of the number ranges, text that JSON has to escape, bytes that are not valid
    // UTF-8, an empty string inside a list and empty binary data. The two large 64-bit numbers
    // need more than the 53 bits of a double, so storing them as JSON floating-point numbers would
    // change them. The position of an entry gives its value name, and the check of the file
    // further down relies on the last one being v11.
    const RegValue values[] = {
        RegValue::fromString("plain"),
        RegValue::fromString("\xe4\xb8\xad\xe6\x96\x87 \"quoted\" \\ back\tslash\n"),
        RegValue::fromString("not utf-8: \xff\xfe end"),
        RegValue::fromString("%USERPROFILE%\\Desktop", RegType::ExpandSz),
        RegValue::fromStrings({"one", "", "\xe4\xb8\x89"}),
        RegValue::fromDword(0),
        RegValue::fromDword(0xFFFFFFFFu),
        RegValue::fromQword(0),
        RegValue::fromQword(0xFFFFFFFFFFFFFFFFull),
        RegValue::fromQword(0x123456789ABCDEF0ull),
        RegValue::fromBytes({}),
        RegValue::fromBytes({0x00, 0x01, 0x7f, 0x80, 0xfe, 0xff}),
    };
    for (std::size_t i = 0; i < sizeof values / sizeof values[0]; ++i) {
        const std::string name = "v" + std::to_string(i);
        ASSERT_EQ(Registry::setValue(Hive::CurrentUser, "Software\\Types", name, values[i]), kOk) << name;
    }
    // Reading starts only after all the writes, so a write that disturbs an earlier value is
    // caught as well.
    for (std::size_t i = 0; i < sizeof values / sizeof values[0]; ++i) {
        const std::string name = "v" + std::to_string(i);
        RegValue back;
        ASSERT_EQ(Registry::getValue(Hive::CurrentUser, "Software\\Types", name, back), kOk) << name;
        EXPECT_EQ(back.type, values[i].type) << name;
        EXPECT_TRUE(back == values[i]) << name;
    }
    // A value can change its type.
    ASSERT_EQ(Registry::setDword(Hive::CurrentUser, "Software\\Types", "v0", 42), kOk);
    std::uint32_t n = 0;
    ASSERT_EQ(Registry::getDword(Hive::CurrentUser, "Software\\Types", "v0", n), kOk);
    EXPECT_EQ(n, 42u);
    // An unknown type is refused and nothing is stored.
    RegValue bad;
    bad.type = RegType(99);
    EXPECT_EQ(Registry::setValue(Hive::CurrentUser, "Software\\Types", "bad", bad), kInvalidParameter);
    EXPECT_EQ(Registry::getValue(Hive::CurrentUser, "Software\\Types", "bad", bad), kFileNotFound);

    // The file is plain, readable JSON.
    Json::Value doc;
    std::istringstream in(dvtest::readFile(hiveFile(Hive::CurrentUser)));
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &doc, nullptr));
    // Each key is an object with its sub-keys under "keys" and its values under "values",
    // beginning at "root"; a value is a pair of "type" and "data". The lookup therefore alternates
    // between "keys" and a name until it reaches the Types key.
    const Json::Value &binary = doc["root"]["keys"]["Software"]["keys"]["Types"]["values"]["v11"];
    EXPECT_EQ(binary["type"].asString(), "REG_BINARY");
    // Two lower-case hex digits per byte, leading zeros kept and nothing between them: 00 01 7f 80
    // fe ff becomes 00017f80feff.
    EXPECT_EQ(binary["data"].asString(), "00017f80feff");
}

TEST_F(RegistryTest, NamesCompareWithoutCaseAndKeepTheirCase)
{
    ASSERT_EQ(Registry::setString(Hive::CurrentUser, "Software\\Dovrel\\UserPaths", "Root", "/a"), kOk);
    std::string text;
    ASSERT_EQ(Registry::getString(Hive::CurrentUser, "SOFTWARE\\dovrel\\USERPATHS", "rOOT", text), kOk);
    EXPECT_EQ(text, "/a");
    // Writing through another spelling changes the value, not the names.
    ASSERT_EQ(Registry::setString(Hive::CurrentUser, "software\\DOVREL\\userpaths", "ROOT", "/b"), kOk);
    std::vector<std::string> names;
    ASSERT_EQ(Registry::enumKeys(Hive::CurrentUser, "software", names), kOk);
    EXPECT_EQ(names, std::vector<std::string>{"Dovrel"});
    ASSERT_EQ(Registry::enumValues(Hive::CurrentUser, "Software\\Dovrel\\UserPaths", names), kOk);
    EXPECT_EQ(names, std::vector<std::string>{"Root"});
    ASSERT_EQ(Registry::getString(Hive::CurrentUser, "Software\\Dovrel\\UserPaths", "Root", text), kOk);
    EXPECT_EQ(text, "/b");

    // Beyond ASCII too.
    ASSERT_EQ(Registry::createKey(Hive::CurrentUser, "Software\\\xc3\x84rger"), kOk); // "Ärger"
    // c3 84 and c3 a4 are the UTF-8 forms of the capital and the small letter, so a comparison
    // that folds only ASCII would take these for two different keys.
    EXPECT_TRUE(Registry::keyExists(Hive::CurrentUser, "software\\\xc3\xa4RGER"));   // "äRGER"
    ASSERT_EQ(Registry::enumKeys(Hive::CurrentUser, "Software", names), kOk);
    EXPECT_EQ(names, (std::vector<std::string>{"Dovrel", "\xc3\x84rger"}));
}

TEST_F(RegistryTest, KeyPathsToleratesOuterSeparatorsAndRefusesEmptyNames)
{
    // Separators at either end are dropped, however many there are. An empty name between two
    // others is an error instead, and the refused call must not leave B behind.
    ASSERT_EQ(Registry::createKey(Hive::CurrentUser, "\\\\Software\\A\\\\"), kOk);
    EXPECT_TRUE(Registry::keyExists(Hive::CurrentUser, "Software\\A"));
    EXPECT_EQ(Registry::createKey(Hive::CurrentUser, "Software\\\\B"), kInvalidParameter);
    EXPECT_FALSE(Registry::keyExists(Hive::CurrentUser, "Software\\B"));
    // A single name of 256 characters is too long, whatever the depth of the path.
    EXPECT_EQ(Registry::createKey(Hive::CurrentUser, "Software\\" + std::string(256, 'k')), kInvalidParameter);
    // The explicit length of 3 keeps the NUL inside the string; built from the bare literal it
    // would end after "a" and be a valid name.
    EXPECT_EQ(Registry::setString(Hive::CurrentUser, "Software", std::string("a\0b", 3), "x"), kInvalidParameter);

    // 512 levels are the deepest.
    std::string deep;
    // Each round adds a name and a separator, so the path ends in a separator, which is ignored
    // like any outer one, and holds exactly 512 names. Appending one more "k" below makes it 513,
    // which is refused.
    for (int i = 0; i < 512; ++i) {
        deep += "k\\";
    }
    ASSERT_EQ(Registry::setDword(Hive::CurrentUser, deep, "depth", 512), kOk);
    std::uint32_t n = 0;
    // Each level nests two JSON objects, "keys" and the key itself, so 512 levels give more than
    // 1000 nested objects. A reader left at jsoncpp's default depth limit of 1000 would refuse the
    // very file that was just written.
    ASSERT_EQ(Registry::getDword(Hive::CurrentUser, deep, "depth", n), kOk); // and it reads back
    EXPECT_EQ(n, 512u);
    EXPECT_EQ(Registry::createKey(Hive::CurrentUser, deep + "k"), kInvalidParameter);

    // The root holds values but is never deleted.
    ASSERT_EQ(Registry::setString(Hive::CurrentUser, "", "AtRoot", "r"), kOk);
    std::vector<std::string> names;
    // An empty path and a lone separator both name the root.
    ASSERT_EQ(Registry::enumValues(Hive::CurrentUser, "\\", names), kOk);
    EXPECT_EQ(names, std::vector<std::string>{"AtRoot"});
    // Both kinds of delete refuse the root, and the check of Software\A afterwards shows that the
    // refused deleteTree did not first empty what lies below it.
    EXPECT_EQ(Registry::deleteTree(Hive::CurrentUser, ""), kAccessDenied);
    EXPECT_EQ(Registry::deleteKey(Hive::CurrentUser, "\\"), kAccessDenied);
    EXPECT_TRUE(Registry::keyExists(Hive::CurrentUser, "Software\\A"));
}

TEST_F(RegistryTest, DeleteKeyNeedsALeafAndDeleteTreeTakesEverythingBelow)
{
    ASSERT_EQ(Registry::setString(Hive::CurrentUser, "Software\\Dovrel\\Boxes\\One", "Name", "a"), kOk);
    ASSERT_EQ(Registry::setString(Hive::CurrentUser, "Software\\Dovrel\\Boxes\\Two\\Deep", "Name", "b"), kOk);
    ASSERT_EQ(Registry::setString(Hive::CurrentUser, "Software\\Dovrel\\Keep", "Name", "c"), kOk);

    EXPECT_EQ(Registry::deleteKey(Hive::CurrentUser, "Software\\Dovrel\\Boxes"), kAccessDenied);
    EXPECT_EQ(Registry::deleteKey(Hive::CurrentUser, "Software\\Dovrel\\Missing"), kFileNotFound);
    // One still holds the value Name: sub-keys keep a key from being deleted, values do not.
    ASSERT_EQ(Registry::deleteKey(Hive::CurrentUser, "software\\dovrel\\boxes\\one"), kOk);
    EXPECT_FALSE(Registry::keyExists(Hive::CurrentUser, "Software\\Dovrel\\Boxes\\One"));

    ASSERT_EQ(Registry::deleteTree(Hive::CurrentUser, "Software\\Dovrel\\BOXES"), kOk);
    EXPECT_FALSE(Registry::keyExists(Hive::CurrentUser, "Software\\Dovrel\\Boxes"));
    EXPECT_FALSE(Registry::keyExists(Hive::CurrentUser, "Software\\Dovrel\\Boxes\\Two\\Deep"));
    EXPECT_EQ(Registry::deleteTree(Hive::CurrentUser, "Software\\Dovrel\\Boxes"), kFileNotFound);
    std::vector<std::string> names;
    ASSERT_EQ(Registry::enumKeys(Hive::CurrentUser, "Software\\Dovrel", names), kOk);
    EXPECT_EQ(names, std::vector<std::string>{"Keep"});
    // names still holds Keep from the call before, so the empty result below shows that a failed
    // listing clears its output.
    EXPECT_EQ(Registry::enumKeys(Hive::CurrentUser, "Software\\Dovrel\\Boxes", names), kFileNotFound);
    EXPECT_TRUE(names.empty());
}

TEST_F(RegistryTest, The32BitViewOfMachineSoftwareIsWow6432Node)
{
    // View32 leads SOFTWARE\Dovrel to SOFTWARE\WOW6432Node\Dovrel, so these two writes land in
    // different keys and neither replaces the other.
    ASSERT_EQ(Registry::setString(Hive::LocalMachine, "SOFTWARE\\Dovrel", "Path", "32", RegView::View32), kOk);
    ASSERT_EQ(Registry::setString(Hive::LocalMachine, "SOFTWARE\\Dovrel", "Path", "64", RegView::View64), kOk);
    std::string text;
    ASSERT_EQ(Registry::getString(Hive::LocalMachine, "SOFTWARE\\WOW6432Node\\Dovrel", "Path", text), kOk);
    EXPECT_EQ(text, "32");
    ASSERT_EQ(Registry::getString(Hive::LocalMachine, "Software\\Dovrel", "Path", text, RegView::View32), kOk);
    EXPECT_EQ(text, "32");
    // With no view given, the path is taken as it stands and the 64-bit value is found.
    ASSERT_EQ(Registry::getString(Hive::LocalMachine, "SOFTWARE\\Dovrel", "Path", text), kOk);
    EXPECT_EQ(text, "64");
    // A path already inside WOW6432Node is not moved twice.
    ASSERT_EQ(Registry::getString(Hive::LocalMachine, "SOFTWARE\\Wow6432Node\\Dovrel", "Path", text,
                                  RegView::View32),
              kOk);
    EXPECT_EQ(text, "32");
    std::vector<std::string> names;
    // Listing SOFTWARE through the 32-bit view gives what lies inside WOW6432Node, which is why
    // Dovrel is the sole name and WOW6432Node itself does not appear.
    ASSERT_EQ(Registry::enumKeys(Hive::LocalMachine, "SOFTWARE", names, RegView::View32), kOk);
    EXPECT_EQ(names, std::vector<std::string>{"Dovrel"});

    // Other keys and other hives have one view.
    ASSERT_EQ(Registry::setDword(Hive::LocalMachine, "SYSTEM\\X", "v", 1, RegView::View32), kOk);
    // Written through View32 but looked up with the default view, so it is found only if the write
    // was not redirected.
    EXPECT_TRUE(Registry::keyExists(Hive::LocalMachine, "SYSTEM\\X"));
    ASSERT_EQ(Registry::setDword(Hive::CurrentUser, "Software\\X", "v", 1, RegView::View32), kOk);
    EXPECT_TRUE(Registry::keyExists(Hive::CurrentUser, "Software\\X"));
    EXPECT_FALSE(Registry::keyExists(Hive::CurrentUser, "Software\\WOW6432Node"));
}

TEST_F(RegistryTest, TwoProcessesWritingAtOnceLoseNothing)
{
    constexpr int kWrites = 500;
    pid_t pids[2] = {};
    for (int c = 0; c < 2; ++c) {
        pids[c] = ::fork();
        ASSERT_GE(pids[c], 0);
        if (pids[c] == 0) {
            // A failed expectation in the child would be lost with its memory, so failures are
            // counted and sent back as the exit code. That code keeps only 8 bits: the count is
            // reduced to 0 or 1, since 256 failures passed on directly would read as 0.
            int failures = 0;
            for (int i = 0; i < kWrites; ++i) {
                // The first child writes A0 to A499 and the second B0 to B499, so no name is
                // written twice and 2 * 500 = 1000 values must remain. What they share is the hive
                // and its key: a process that saved over a change it had not seen would leave the
                // total short.
                const std::string name = std::string(1, char('A' + c)) + std::to_string(i);
                failures += Registry::setDword(Hive::CurrentUser, "Software\\Race", name, std::uint32_t(i)) != kOk;
            }
            ::_exit(failures == 0 ? 0 : 1);
        }
    }
    // Both children must have ended before the values are counted, otherwise the listing could run
    // while writes are still under way.
    for (const pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::vector<std::string> names;
    ASSERT_EQ(Registry::enumValues(Hive::CurrentUser, "Software\\Race", names), kOk);
    EXPECT_EQ(names.size(), std::size_t(2 * kWrites));
    for (const char *name : {"A0", "A499", "B0", "B499", "B250"}) {
        std::uint32_t n = 0;
        EXPECT_EQ(Registry::getDword(Hive::CurrentUser, "Software\\Race", name, n), kOk) << name;
        // Skipping the letter leaves the number that was stored under the name: B250 must hold
        // 250.
        EXPECT_EQ(n, std::uint32_t(std::stoi(name + 1)));
    }
}

TEST_F(RegistryTest, MachineHivesRefuseWritesFromUsersThatAreNotElevated)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to start a child under another uid";
    }
    ASSERT_EQ(Registry::setString(Hive::LocalMachine, "SOFTWARE\\Dovrel", "Dir", "/opt/dovrel"), kOk);
    // Kept byte for byte, so that any rewrite that alters the file shows, not just a changed
    // value.
    const std::string before = dvtest::readFile(hiveFile(Hive::LocalMachine));
    // The folder is writable for the child: only the elevation check stands in its way.
    ::chmod(env().root().c_str(), 0711);
    ::chmod(env().registryDir().c_str(), 0777);

    // The child answers by exit code: 10 when it could not change its ids, 11 when reading failed,
    // and 20 plus the index of the first write that was not refused. For example, 22 points at
    // deleteTree.
    const int code = inChild([] {
        // Groups and gid come first because they can no longer be changed once setresuid has given
        // up root. Real, effective and saved ids are all replaced, so none of them is left as a
        // way back to uid 0.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0
            || ::setresuid(65534, 65534, 65534) != 0) {
            return 10;
        }
        std::string text;
        if (Registry::getString(Hive::LocalMachine, "SOFTWARE\\Dovrel", "Dir", text) != kOk || text != "/opt/dovrel") {
            return 11; // reading stays allowed
        }
        const Error errs[] = {
            Registry::setString(Hive::LocalMachine, "SOFTWARE\\Dovrel", "Dir", "/tmp/evil"),
            Registry::createKey(Hive::ClassesRoot, "x"),
            Registry::deleteTree(Hive::LocalMachine, "SOFTWARE\\Dovrel"),
            Registry::setDword(Hive::Users, "x", "y", 1),
        };
        for (std::size_t i = 0; i < sizeof errs / sizeof errs[0]; ++i) {
            if (errs[i] != kAccessDenied) {
                return 20 + int(i);
            }
        }
        return 0;
    });
    EXPECT_EQ(code, 0);
    // The error codes alone do not prove that nothing was written, so the parent also checks that
    // the file is unchanged and that the refused createKey left no ClassesRoot hive behind.
    EXPECT_EQ(dvtest::readFile(hiveFile(Hive::LocalMachine)), before);
    EXPECT_FALSE(isRegularFile(hiveFile(Hive::ClassesRoot)));
}

TEST_F(RegistryTest, AnUnreadableHiveIsMovedAsideAndAnEmptyOneUsed)
{
    const std::string file = hiveFile(Hive::CurrentUser);
    const std::string bad[] = {
        "{ \"root\": { \"keys\": ",                                                        // cut short
        "[1, 2, 3]",                                                                       // not an object
        std::string(5000, '[') + std::string(5000, ']'), // nested past the reader's depth limit
        "{\"root\": {\"values\": {\"n\": {\"type\": \"REG_DWORD\", \"data\": \"seven\"}}}}", // wrong data
        "{\"root\": {\"values\": {\"n\": {\"type\": \"REG_WHAT\", \"data\": 1}}}}",          // unknown type
        "{\"root\": {\"keys\": {\"a\\\\b\": {}}}}",                                        // "\" in a key name
        "{\"root\": {\"values\": {\"N\": {\"type\": \"REG_SZ\", \"data\": \"\"},"
        " \"n\": {\"type\": \"REG_SZ\", \"data\": \"\"}}}}", // two names for one value
        "",
    };
    for (std::size_t i = 0; i < sizeof bad / sizeof bad[0]; ++i) {
        ASSERT_TRUE(dvtest::writeFile(file, bad[i]));
        std::string text;
        // This read is what detects the damage and moves the file. The caller gets the same answer
        // as for a hive that does not exist, not a parse error.
        EXPECT_EQ(Registry::getString(Hive::CurrentUser, "Software", "n", text), kFileNotFound) << i;
        // Round 0 finds the plain name free and gives HKCU.json.corrupt. From then on that name is
        // taken, so round 1 gives HKCU.json.1.corrupt, up to HKCU.json.7.corrupt for the empty
        // file.
        const std::string aside = file + (i == 0 ? std::string() : "." + std::to_string(i)) + ".corrupt";
        EXPECT_TRUE(isRegularFile(aside)) << i;
        EXPECT_EQ(dvtest::readFile(aside), bad[i]) << i; // earlier copies are never overwritten
        // Reading does not put a new hive in place of the damaged one; that is left to the next
        // write, after the loop.
        EXPECT_FALSE(isRegularFile(file)) << i;
    }
    // The registry goes on working with a fresh hive.
    ASSERT_EQ(Registry::setString(Hive::CurrentUser, "Software", "n", "fresh"), kOk);
    std::string text;
    ASSERT_EQ(Registry::getString(Hive::CurrentUser, "Software", "n", text), kOk);
    EXPECT_EQ(text, "fresh");
}

namespace {

// The handler is a plain function that receives just the two paths, so what it hears has to be
// collected in a global, cleared by the test before use.
std::vector<std::string> g_setAside;

void recordSetAside(const std::string &file, const std::string &movedTo)
{
    g_setAside.push_back(file + " -> " + movedTo);
}

} // namespace

// Something other than a file under a hive's name is set aside at once, the
// log says what it was, and the handler hears of it once.
TEST_F(RegistryTest, AHiveThatIsNoFileIsSetAsideAsWhatItIs)
{
    const std::string file = hiveFile(Hive::CurrentUser);
    // No hive has been written yet in this test, and mkfifo does not create missing folders.
    ASSERT_TRUE(makeDirs(parentPath(file)));
    // An ordinary open of a pipe for reading waits until a writer appears, so code that opened the
    // hive without regard to its type would hang here rather than fail.
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    g_setAside.clear();
    setHiveSetAsideHandler(&recordSetAside);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Registry::keyExists(Hive::CurrentUser, "Software"));
    EXPECT_FALSE(Registry::keyExists(Hive::CurrentUser, "Software")); // nothing left to set aside
    const std::string log = testing::internal::GetCapturedStderr();
    // Taken out before the ASSERT further down, which can leave the test early and would otherwise
    // keep the handler installed for later tests.
    setHiveSetAsideHandler(nullptr);
    EXPECT_NE(log.find("could not be read (it is a named pipe, not a file); moved aside to " + file + ".corrupt"),
              std::string::npos)
        << log;
    // The reason given must be the file's type, not the size limit.
    EXPECT_EQ(log.find("64 MiB"), std::string::npos) << log;
    EXPECT_EQ(g_setAside, std::vector<std::string>{file + " -> " + file + ".corrupt"});
    struct stat st {};
    // lstat looks at the entry itself, and it must still be a pipe: it was renamed as it was, not
    // replaced by a regular file.
    ASSERT_EQ(::lstat((file + ".corrupt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(RegistryTest, AHiveFileAboveTheSizeLimitIsNotRead)
{
    const std::string file = hiveFile(Hive::CurrentUser);
    ASSERT_TRUE(dvtest::writeFile(file, "{}"));
    // truncate extends the two-byte file to 65 MiB, just above the limit of 64, without writing
    // that much data.
    ASSERT_EQ(::truncate(file.c_str(), 65 * 1024 * 1024), 0);
    EXPECT_FALSE(Registry::keyExists(Hive::CurrentUser, "Software"));
    EXPECT_TRUE(isRegularFile(file + ".corrupt"));
    // With the oversized file out of the way, writing works at once on a fresh hive.
    EXPECT_EQ(Registry::setDword(Hive::CurrentUser, "Software", "v", 1), kOk);
}
