/*
 * Sends firewall requests as JSON text through call() and checks the reply as well as the rule
 * store, which is read back through Firewall or straight from disk. The first tests cover argument
 * mapping, refusals, replacing, removing and a damaged store. Two more, which need root, plant
 * foreign files where the store or its lock belongs and check that a request is refused and the
 * planted file stays as it was. The last test bypasses the requests and lets threads call Firewall
 * directly, to pin the order in which waiting writers get the lock.
 */
#include "ServiceOpsTestBase.h"
#include "platform/Firewall.h"
#include "platform/fs/OwnStoreFiles.h"
#include "platform/fs/Paths.h"
#include "platform/fs/StoreLock.h"
#include "support/StoreLockFile.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using platform::Firewall;
using platform::FirewallRule;

class FirewallOpsTest : public ServiceOpsTest {
protected:
    // Reads the stored rule itself, so a reply that looks right cannot hide a wrong store. The
    // function returns a value, so it cannot use ASSERT; after a failed lookup the caller's checks
    // go on with whatever r holds.
    static FirewallRule rule(const std::string &name)
    {
        FirewallRule r;
        EXPECT_EQ(Firewall::findRule(name, r), platform::kOk) << name;
        return r;
    }
};

TEST_F(FirewallOpsTest, AddMapsTheArgumentsToARule)
{
    // Only the name is given, so the checks below pin the defaults: TCP, inbound, allow, profiles
    // 7, enabled, and empty ports and application.
    Json::Value reply = call(R"({"id":1,"op":"firewall.addRule","args":{"name":"Plain"}})");
    ASSERT_TRUE(reply["ok"].asBool()) << reply;
    EXPECT_EQ(reply["data"]["name"].asString(), "Plain");
    FirewallRule r = rule("Plain");
    EXPECT_EQ(r.protocol, platform::kFwProtocolTcp);
    EXPECT_EQ(r.direction, platform::kFwDirectionIn);
    EXPECT_EQ(r.action, platform::kFwActionAllow);
    EXPECT_EQ(r.profiles, 7u);
    EXPECT_TRUE(r.enabled);
    EXPECT_EQ(r.localPorts, "");
    EXPECT_EQ(r.applicationName, "");

    // The port comes as the JSON number 3389 and is stored as the text "3389". The mixed spellings
    // "UDP", "OUT" and "Block" must be accepted too.
    reply = call(R"({"op":"firewall.addRule","args":{"name":"RDP","port":3389,"protocol":"UDP",
        "direction":"OUT","action":"Block","profiles":2,"app":"/usr/bin/x","description":"d"}})");
    ASSERT_TRUE(reply["ok"].asBool()) << reply;
    r = rule("RDP");
    EXPECT_EQ(r.localPorts, "3389");
    EXPECT_EQ(r.protocol, platform::kFwProtocolUdp);
    EXPECT_EQ(r.direction, platform::kFwDirectionOut);
    EXPECT_EQ(r.action, platform::kFwActionBlock);
    EXPECT_EQ(r.profiles, 2u);
    EXPECT_EQ(r.applicationName, "/usr/bin/x");
    // A profiles value of 0 is stored as 7, the same as when the argument is left out.
    EXPECT_TRUE(call(R"({"op":"firewall.addRule","args":{"name":"Any","protocol":"any","profiles":0}})")["ok"].asBool());
    EXPECT_EQ(rule("Any").protocol, platform::kFwProtocolAny);
    EXPECT_EQ(rule("Any").profiles, 7u);
    EXPECT_NE(logText().find("已添加防火墙规则：RDP"), std::string::npos);

    struct stat st {};
    // Has to stop the test on failure: st would stay all zero and the mode check below would pass
    // without having looked at a file.
    ASSERT_EQ(::stat(Firewall::storePath().c_str(), &st), 0);
    // 0022 picks the write bits of group and others: 0644 gives 0 and passes, 0664 gives 0020 and
    // fails.
    EXPECT_EQ(st.st_mode & 0022, 0u);
}

TEST_F(FirewallOpsTest, RefusalsKeepTheStoreAsItWas)
{
    // This rule is the one at stake: most rows below reuse the name R, so a replace that removed
    // the old rule before checking the new one would show up.
    ASSERT_TRUE(call(R"({"op":"firewall.addRule","args":{"name":"R","port":"80,443"}})")["ok"].asBool());
    const FirewallRule before = rule("R");
    struct Case {
        const char *args;
        unsigned err;
        const char *msg;
    };
    // Three kinds of refusal: 87 for a missing name or an unknown word, 0x80070057 for values that
    // fail only when the rule is added, such as a port together with protocol "any", and 13 for
    // JSON values of the wrong type, which end in an exception.
    const Case cases[] = {
        {R"({"port":"1"})", 87, "missing name"},
        {R"({"name":"R","protocol":"icmp"})", 87, "unknown protocol"},
        {R"({"name":"R","direction":"sideways"})", 87, "unknown direction"},
        {R"({"name":"R","action":"maybe"})", 87, "unknown action"},
        {R"({"name":"R","port":"abc"})", 0x80070057u, "INetFwRules::Add failed"},
        {R"({"name":"R","port":"80","protocol":"any"})", 0x80070057u, "INetFwRules::Add failed"},
        {R"({"name":"R","profiles":"7"})", 13, "handler exception: "},
        {R"({"name":{}})", 13, "handler exception: "},
    };
    for (const Case &c : cases) {
        const Json::Value reply = call(std::string(R"({"op":"firewall.addRule","args":)") + c.args + "}");
        EXPECT_FALSE(reply["ok"].asBool()) << c.args;
        // Read as unsigned because 0x80070057 is larger than a signed 32-bit integer can hold.
        EXPECT_EQ(reply["err"].asUInt(), c.err) << c.args;
        // rfind with position 0 can match only at the start, so this is a prefix test. The text
        // after "handler exception: " is left open.
        EXPECT_EQ(reply["msg"].asString().rfind(c.msg, 0), 0u) << c.args << reply;
        EXPECT_TRUE(rule("R") == before) << c.args; // the old rule is still there, unchanged
    }
}

TEST_F(FirewallOpsTest, ReplaceAndRemove)
{
    ASSERT_TRUE(call(R"({"op":"firewall.addRule","args":{"name":"R","port":"80"}})")["ok"].asBool());
    // The name differs from the first only in case, yet it replaces that rule: one rule remains,
    // with the ports 8080-8090.
    ASSERT_TRUE(call(R"({"op":"firewall.addRule","args":{"name":"r","port":"8080-8090"}})")["ok"].asBool());
    std::vector<FirewallRule> rules;
    ASSERT_EQ(Firewall::listRules(rules), platform::kOk);
    // Must stop the test on failure, since rules[0] is read next.
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0].localPorts, "8080-8090");

    Json::Value reply = call(R"({"op":"firewall.removeRule","args":{"name":"R"}})");
    ASSERT_TRUE(reply["ok"].asBool()) << reply;
    EXPECT_EQ(reply["data"]["name"].asString(), "R");
    // The vector still holds the rule from the earlier listing, so this also needs listRules to
    // replace the contents instead of appending.
    ASSERT_EQ(Firewall::listRules(rules), platform::kOk);
    EXPECT_TRUE(rules.empty());
    // A rule that is not there is no success.
    reply = call(R"({"op":"firewall.removeRule","args":{"name":"R"}})");
    EXPECT_FALSE(reply["ok"].asBool()) << reply;
    EXPECT_EQ(reply["err"].asUInt(), 2u);
    EXPECT_EQ(reply["msg"].asString(), "no such rule");
    // An empty name is treated like a missing one and gets 87, while a proper name without a rule
    // got 2 above.
    reply = call(R"({"op":"firewall.removeRule","args":{"name":""}})");
    EXPECT_EQ(reply["err"].asUInt(), 87u);
    EXPECT_EQ(reply["msg"].asString(), "missing name");
    EXPECT_NE(logText().find("已删除防火墙规则：R"), std::string::npos);
}

TEST_F(FirewallOpsTest, CorruptStoreIsMovedAside)
{
    // The add below must still succeed on top of this text: the damaged bytes move to
    // firewall.json.corrupt and a new store takes their place.
    ASSERT_TRUE(dvtest::writeFile(env().path("machine/firewall.json"), "{not json"));
    ASSERT_TRUE(call(R"({"op":"firewall.addRule","args":{"name":"N"}})")["ok"].asBool());
    EXPECT_EQ(dvtest::readFile(env().path("machine/firewall.json.corrupt")), "{not json");
    EXPECT_EQ(rule("N").name, "N");
    // A second damaged store, nested past the reader's depth limit, is kept
    // beside the first one.
    const std::string deep = std::string(5000, '[') + std::string(5000, ']');
    // The name firewall.json.corrupt is already taken, so this one has to go to
    // firewall.json.1.corrupt; reusing the first name would lose the bytes saved earlier.
    ASSERT_TRUE(dvtest::writeFile(env().path("machine/firewall.json"), deep));
    ASSERT_TRUE(call(R"({"op":"firewall.addRule","args":{"name":"M"}})")["ok"].asBool());
    EXPECT_EQ(dvtest::readFile(env().path("machine/firewall.json.corrupt")), "{not json");
    EXPECT_EQ(dvtest::readFile(env().path("machine/firewall.json.1.corrupt")), deep);
    EXPECT_EQ(rule("M").name, "M");
}

// Where the stores keep to their own files (the service as root), a file at
// the store's name that is not its own is never renamed, truncated or
// replaced: every change is refused and the reply says why.
TEST_F(FirewallOpsTest, AFileThatIsNotTheStoreIsLeftAsItIs)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "the files are given to another owner with chown";
    }
    const std::string store = env().root() + "/machine/firewall.json";
    const std::string passwd = "root:x:0:0:root:/root:/bin/bash\nada:x:1000:1000::/home/ada:/bin/bash\n";
    const std::string rules = "{\"rules\": []}\n";
    struct Row {
        const char *what;
        // An ASSERT inside one of these functions leaves only that function, not the test, so the
        // loop checks with lstat that something was really placed.
        std::function<void()> place;
        const char *why;
    };
    const Row rows[] = {
        {"a stand-in for /etc/passwd of root's", [&] { dvtest::writeFile(store, passwd); },
         "its text does not read as firewall rules"},
        {"rules of another user", [&] {
             dvtest::writeFile(store, rules);
             ASSERT_EQ(::chown(store.c_str(), 65534, 65534), 0);
         }, "it belongs to uid 65534"},
        {"a second name of a file of root's", [&] {
             dvtest::writeFile(env().root() + "/other", rules);
             ASSERT_EQ(::link((env().root() + "/other").c_str(), store.c_str()), 0);
         }, "it has other names (hard links)"},
        {"a link to a file of root's", [&] {
             dvtest::writeFile(env().root() + "/other", rules);
             ASSERT_EQ(::symlink((env().root() + "/other").c_str(), store.c_str()), 0);
         }, "it is a symbolic link"},
    };
    // The switch is global. Resetting it in the destructor also covers an ASSERT that returns
    // early, so later tests do not run in this mode.
    struct KeepToOwnFiles {
        KeepToOwnFiles() { platform::setStoresKeepToOwnFiles(true); }
        ~KeepToOwnFiles() { platform::setStoresKeepToOwnFiles(false); }
    } keepToOwnFiles;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        ::unlink(store.c_str());
        ::unlink((env().root() + "/other").c_str());
        ASSERT_TRUE(platform::makeDirs(env().root() + "/machine"));
        row.place();
        struct stat before {};
        // lstat looks at the link itself, so a symbolic link swapped for a regular file shows as
        // another inode. readFile follows the link, so the bytes also guard the file it points to.
        ASSERT_EQ(::lstat(store.c_str(), &before), 0);
        const std::string bytes = dvtest::readFile(store);
        // There is no rule X, yet the removal must answer 13 and not 2: the store is refused
        // before any rule is looked up.
        for (const char *request : {R"({"op":"firewall.addRule","args":{"name":"X","port":"22"}})",
                                    R"({"op":"firewall.removeRule","args":{"name":"X"}})"}) {
            const Json::Value reply = call(request);
            EXPECT_FALSE(reply["ok"].asBool()) << reply;
            EXPECT_EQ(reply["err"].asUInt(), 13u) << reply;
            EXPECT_EQ(reply["msg"].asString(), "firewall: " + store + " is not the firewall rules of this program (" +
                                                   row.why + "); it was left as it is and nothing was changed");
        }
        struct stat after {};
        ASSERT_EQ(::lstat(store.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(dvtest::readFile(store), bytes);
        // Unreadable text was moved aside in CorruptStoreIsMovedAside; in this mode even the
        // passwd text must stay under its own name.
        EXPECT_FALSE(platform::isRegularFile(store + ".corrupt"));
    }
    // Its own store it changes as ever.
    ::unlink(store.c_str());
    // The mode is still on here, as keepToOwnFiles lives to the end of the test. The store is now
    // created by the program itself and is therefore accepted.
    EXPECT_TRUE(call(R"({"op":"firewall.addRule","args":{"name":"X","port":"22"}})")["ok"].asBool());
    EXPECT_TRUE(call(R"({"op":"firewall.removeRule","args":{"name":"X"}})")["ok"].asBool());
}

// A lock file or lock folder that is not the store's own is not used, in
// every mode: the change is refused at once, says why, and the file stays
// as it is. One left by an earlier version beside the store is not looked at.
TEST_F(FirewallOpsTest, ALockFileThatIsNotTheStoresOwnIsNotUsed)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "the files are given to another owner with chown";
    }
    const std::string store = env().root() + "/machine/firewall.json";
    const std::string lock = platform::storeLockPath(store);
    const std::string folder = platform::parentPath(lock);
    // mkdir fails on an existing folder, so each row has to start without one. Mode 0700 keeps the
    // folder acceptable, leaving the lock file as the only reason to refuse.
    const auto makeFolder = [&] { ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0); };
    struct Row {
        const char *what;
        std::function<void()> place;
        std::string refused; // the file or folder the notice names
        const char *why;
    };
    const Row rows[] = {
        {"a lock file another user made", [&] {
             makeFolder();
             dvtest::writeFile(lock, "");
             ::chmod(lock.c_str(), 0600);
             // The mode was set to 0600 first, so the foreign owner is the one thing left to
             // object to.
             ASSERT_EQ(::chown(lock.c_str(), 65534, 65534), 0);
         }, lock, "it belongs to uid 65534"},
        {"a lock file others may open", [&] {
             makeFolder();
             dvtest::writeFile(lock, "");
             ASSERT_EQ(::chmod(lock.c_str(), 0644), 0);
         }, lock, "other users may open it (mode 0644)"},
        {"a second name of a file of root's", [&] {
             makeFolder();
             dvtest::writeFile(env().root() + "/other", "");
             ::chmod((env().root() + "/other").c_str(), 0600);
             ASSERT_EQ(::link((env().root() + "/other").c_str(), lock.c_str()), 0);
         }, lock, "it has other names (hard links)"},
        {"a link to a file of root's", [&] {
             makeFolder();
             dvtest::writeFile(env().root() + "/other", "");
             ASSERT_EQ(::symlink((env().root() + "/other").c_str(), lock.c_str()), 0);
         }, lock, "it is a symbolic link"},
        {"a named pipe", [&] { makeFolder(); ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); }, lock,
         "it is not a regular file"},
        {"a folder", [&] { makeFolder(); ASSERT_TRUE(platform::makeDirs(lock)); }, lock, "it is not a regular file"},
        {"a lock folder another user made", [&] {
             makeFolder();
             ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
         }, folder, "it belongs to uid 65534"},
        {"a link in place of the lock folder", [&] {
             // makeFolder is not called here because symlink fails when the name already exists.
             // The link leads to a real folder, so following it would work and only a look at the
             // link itself can refuse it.
             ASSERT_TRUE(platform::makeDirs(env().root() + "/elsewhere"));
             ASSERT_EQ(::symlink((env().root() + "/elsewhere").c_str(), folder.c_str()), 0);
         }, folder, "it is a symbolic link"},
    };
    struct KeepToOwnFiles {
        explicit KeepToOwnFiles(bool on) { platform::setStoresKeepToOwnFiles(on); }
        ~KeepToOwnFiles() { platform::setStoresKeepToOwnFiles(false); }
    };
    for (const bool keepToOwn : {false, true}) {
        // Built anew in each pass and reset at its end, so both modes go through the same rows.
        const KeepToOwnFiles mode(keepToOwn);
        for (const Row &row : rows) {
            SCOPED_TRACE(std::string(row.what) + (keepToOwn ? " (the service's own files)" : ""));
            // Clears the store, the lock and the lock folder together, which relies on the lock
            // path lying below this folder. Otherwise makeFolder would fail from the second row
            // on.
            std::filesystem::remove_all(env().root() + "/machine");
            std::filesystem::remove_all(env().root() + "/elsewhere");
            ::unlink((env().root() + "/other").c_str());
            ASSERT_TRUE(platform::makeDirs(env().root() + "/machine"));
            row.place();
            struct stat before {};
            ASSERT_EQ(::lstat(row.refused.c_str(), &before), 0);
            const Json::Value reply = call(R"({"op":"firewall.addRule","args":{"name":"X","port":"22"}})");
            EXPECT_FALSE(reply["ok"].asBool()) << reply;
            EXPECT_EQ(reply["err"].asUInt(), 13u) << reply;
            // The notice says "folder" or "file" depending on which of the two paths the row
            // expects to be refused.
            EXPECT_EQ(reply["msg"].asString(), "firewall: " + row.refused + " is not a lock " +
                                                   (row.refused == folder ? "folder" : "file") +
                                                   " of this program (" + row.why +
                                                   "); it was left as it is and nothing was changed");
            struct stat after {};
            ASSERT_EQ(::lstat(row.refused.c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino);
            // A wrong mode must not be quietly repaired: the 0644 lock file has to keep its 0644.
            EXPECT_EQ(after.st_mode, before.st_mode);
            EXPECT_EQ(after.st_uid, before.st_uid);
            // No store was there before, so its absence shows that the refusal came before
            // anything was written.
            EXPECT_FALSE(platform::isRegularFile(store));
        }
    }
    // An old lock file beside the store, open to all, is not used; the
    // store's own lock folder and file are private, whatever the umask.
    std::filesystem::remove_all(env().root() + "/machine");
    ASSERT_TRUE(platform::makeDirs(env().root() + "/machine"));
    ASSERT_TRUE(dvtest::writeFile(store + ".lock", ""));
    ASSERT_EQ(::chmod((store + ".lock").c_str(), 0644), 0);
    // With a umask of 0 nothing is masked away, so the modes checked below come from the program
    // alone. The request that follows uses EXPECT, so a failure cannot skip restoring the old
    // umask.
    const mode_t umaskBefore = ::umask(0);
    EXPECT_TRUE(call(R"({"op":"firewall.addRule","args":{"name":"X","port":"22"}})")["ok"].asBool());
    ::umask(umaskBefore);
    struct stat st {};
    ASSERT_EQ(::stat(lock.c_str(), &st), 0);
    // 07777 covers the special bits besides the permissions, so the mode must be exactly 0600.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

} // namespace

namespace {

// Root's own writers of one store take its lock in the order they came, so
// none of them is passed over again and again (and answered 1460) while the
// others come and go: held back by an outside holder, they write in order.
TEST_F(FirewallOpsTest, TheServicesWritersTakeTheStoreInTheOrderTheyCame)
{
    const std::string store = platform::Firewall::storePath();
    ASSERT_TRUE(platform::makeDirs(platform::parentPath(store)));
    const int held = dvtest::openStoreLockFile(store);
    ASSERT_GE(held, 0);
    // flock belongs to the opened file, not to the process, so this descriptor holds back the
    // writer threads although they run in the same process.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    std::vector<std::thread> writers;
    constexpr int kWriters = 6;
    for (int i = 0; i < kWriters; ++i) {
        // i is captured by value; by reference, a thread could read it after the loop had moved
        // on.
        writers.emplace_back([i] {
            platform::FirewallRule rule;
            rule.name = "W" + std::to_string(i);
            EXPECT_EQ(platform::Firewall::addRule(rule), platform::kOk);
        });
        // The next comes once this one is in line.
        if (!dvtest::waitSleeping([&] { return platform::StoreLock::waiting(store) == i + 1; })) {
            ADD_FAILURE() << "writer " << i << " never waited";
            // Leaves the loop instead of the test: returning with unjoined threads would end the
            // whole process, and the lock must still be released for them to finish.
            break;
        }
    }
    ::close(held);
    // Closing the descriptor above released the lock. Joining before that would hang, as the
    // writers were waiting for it.
    for (std::thread &writer : writers) {
        writer.join();
    }
    std::vector<platform::FirewallRule> rules;
    ASSERT_EQ(platform::Firewall::listRules(rules), platform::kOk);
    std::vector<std::string> names;
    for (const platform::FirewallRule &rule : rules) {
        names.push_back(rule.name);
    }
    // Rests on listRules returning rules in the order they were added, so a writer that overtook
    // another shows as swapped names. The extra parentheses keep the macro from splitting the list
    // at its commas.
    EXPECT_EQ(names, (std::vector<std::string> {"W0", "W1", "W2", "W3", "W4", "W5"}));
}

} // namespace
