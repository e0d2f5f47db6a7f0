/*
 * Sends JSON requests for registry.set, registry.get and registry.delete to the service and checks
 * the reply, what the registry then holds and what the log says. The registry is filled and read
 * directly through Registry, so one operation is not judged by means of another. The first test
 * takes the two rules that guard a request on their own: how a key is normalised and which keys a
 * hive's whitelist lets through. The last test changes process-wide notice settings and puts them
 * back when it ends.
 */
#include "ServiceOpsTestBase.h"
#include "platform/registry/Registry.h"
#include "platform/fs/OwnStoreFiles.h"
#include "platform/fs/SetAside.h"
#include "service/host/SvcCommands.h"
#include "service/ops/RegistryOps.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

using platform::Hive;
using platform::RegValue;
using platform::Registry;

const char kPersonalization[] = "SOFTWARE\\Policies\\Microsoft\\Windows\\Personalization";

class RegistryOpsTest : public ServiceOpsTest {};

TEST(RegistryKeyRules, NormaliseAndWhitelist)
{
    // Both kinds of slash count as separators, a run of them becomes one backslash, and those at
    // the start and end go. Letter case is kept.
    EXPECT_EQ(NormalizeRegKey("/SOFTWARE//Policies/Microsoft\\\\Windows/Personalization/"), kPersonalization);
    EXPECT_EQ(NormalizeRegKey("\\\\a\\"), "a");
    EXPECT_EQ(NormalizeRegKey(""), "");

    struct Case {
        const char *hive;
        std::string key;
        bool allowed;
    };
    // Personalization is allowed as itself, also in small letters, but its subkey is refused,
    // while a subkey of Blocked is let through. "Folder\shell\" is 13 characters, so 499 more make
    // 512, the longest key allowed, and 500 more make 513, which is refused.
    const Case cases[] = {
        {"HKLM", kPersonalization, true},
        {"HKLM", "software\\policies\\microsoft\\windows\\personalization", true},
        {"HKLM", std::string(kPersonalization) + "\\Sub", false},
        {"HKLM", "SYSTEM\\CurrentControlSet\\Control\\Lsa\\Sub", false},
        {"HKLM", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Blocked\\x", true},
        {"HKCR", "Directory\\Background\\shell\\Dovrel\\command", true},
        {"HKCR", "*\\shell\\open", true},
        {"HKCR", ".txt\\ShellNew", true},
        {"HKCR", "SystemFileAssociations\\.jpg\\shell\\edit", true},
        {"HKCR", "", false},
        {"HKCR", "Directory\\shell", true}, // row 3
        {"HKCR", "Directory", false},
        {"HKCU", "Software", false},
        {"HKU", ".DEFAULT\\Software", false},
        {"HKCR", "a..b\\shell\\x", false},
        {"HKCR", "Folder\\shell\\" + std::string(512 - 13, 'x'), true}, // 512 units
        {"HKCR", "Folder\\shell\\" + std::string(513 - 13, 'x'), false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(IsRegKeyAllowed(c.hive, c.key), c.allowed) << c.hive << "\\" << c.key.substr(0, 80);
    }
    // A star may stand for nothing and may run across a backslash. The whole text has to match:
    // the "C" left over after "AXB" makes the third call false.
    EXPECT_TRUE(WildcardMatch("A**B", "AB"));
    EXPECT_TRUE(WildcardMatch("A*B", "AX\\YB"));
    EXPECT_FALSE(WildcardMatch("A*B", "AXBC"));
}

TEST_F(RegistryOpsTest, SetNormalisesTheKeyAndStoresTheType)
{
    Json::Value reply = call(R"({"id":1,"op":"registry.set","args":{"hive":"hklm",
        "key":"/SOFTWARE//Policies/Microsoft/Windows/Personalization/","value":"NoLockScreen",
        "type":"REG_DWORD","data":1}})");
    ASSERT_TRUE(reply["ok"].asBool()) << reply;
    EXPECT_EQ(reply["data"]["key"].asString(), std::string("HKLM\\") + kPersonalization);
    EXPECT_EQ(reply["data"]["value"].asString(), "NoLockScreen");
    std::uint32_t dword = 0;
    ASSERT_EQ(Registry::getDword(Hive::LocalMachine, kPersonalization, "NoLockScreen", dword), platform::kOk);
    EXPECT_EQ(dword, 1u);

    struct Case {
        const char *args;
        RegValue expected;
    };
    // In a raw string both backslashes reach the JSON text, and the parser turns each pair into
    // one. The braces are left to the loop, which joins this with a row's members.
    const std::string key = std::string(R"("hive":"HKLM","key":"SOFTWARE\\Policies\\Microsoft\\Windows\\Personalization")");
    // Without a type the value is stored as a string, so the number 7 becomes "7". Missing data
    // gives 0 for a dword and an empty list for multi. Hyphens and blanks may part binary digits:
    // "0A-0b 0c" is the bytes 0A 0B 0C. The qword is 2^64 - 1, which a conversion through double
    // would not keep.
    const Case cases[] = {
        {R"("value":"s","data":"text")", RegValue::fromString("text")},
        {R"("value":"e","type":"expand","data":"%TEMP%\\x")", RegValue::fromString("%TEMP%\\x", platform::RegType::ExpandSz)},
        {R"("value":"q","type":"qword","data":18446744073709551615)", RegValue::fromQword(~0ull)},
        {R"("value":"d0","type":"dword")", RegValue::fromDword(0)},
        {R"("value":"b","type":"binary","data":"0A-0b 0c")", RegValue::fromBytes({0x0a, 0x0b, 0x0c})},
        {R"("value":"b0","type":"REG_BINARY","data":"")", RegValue::fromBytes({})},
        {R"("value":"m","type":"multi","data":["a","b"]})", RegValue::fromStrings({"a", "b"})},
        {R"("value":"m0","type":"multi")", RegValue::fromStrings({})},
        {R"("value":"","data":7)", RegValue::fromString("7")},
    };
    for (const Case &c : cases) {
        reply = call(std::string(R"({"id":2,"op":"registry.set","args":{)") + key + "," + c.args + "}}");
        ASSERT_TRUE(reply["ok"].asBool()) << c.args << reply;
        RegValue stored;
        const std::string name = reply["data"]["value"].asString();
        ASSERT_EQ(Registry::getValue(Hive::LocalMachine, kPersonalization, name, stored), platform::kOk) << c.args;
        EXPECT_TRUE(stored == c.expected) << c.args;
    }
    // 32-bit view: HKLM\SOFTWARE\WOW6432Node.
    ASSERT_TRUE(call(std::string(R"({"op":"registry.set","args":{)") + key + R"(,"value":"v","view":"32"}})")["ok"].asBool());
    // The request names the key without WOW6432Node; the view alone puts it under that node,
    // directly after SOFTWARE.
    EXPECT_TRUE(Registry::keyExists(Hive::LocalMachine, "SOFTWARE\\WOW6432Node\\Policies\\Microsoft\\Windows\\Personalization"));
}

TEST_F(RegistryOpsTest, RefusalsAnswerTheirCodesAndChangeNothing)
{
    struct Case {
        const char *op;
        const char *args;
        unsigned err;
        const char *msg;
    };
    // The codes show the order of the checks: an unknown hive answers 87 before the whitelist can
    // answer 5, and the rows for type and data use Lsa because the whitelist allows it. "abc"
    // fails for its odd number of digits, "zz" for its letters. The last two rows expect 2 for a
    // missing key, so they also need the refused sets before them to have created nothing.
    const Case cases[] = {
        {"registry.set", R"({"hive":"HKEY_LOCAL_MACHINE","key":"SOFTWARE\\Policies\\Microsoft\\Windows\\Personalization"})", 87, "unknown hive (HKCR/HKLM/HKCU/HKU)"},
        {"registry.delete", R"({"hive":"X","key":"a"})", 87, "unknown hive"},
        {"registry.get", R"({"key":"a"})", 87, "unknown hive"},
        {"registry.set", R"({"hive":"HKCU","key":"Software\\Dovrel"})", 5, "key not in whitelist"},
        {"registry.delete", R"({"hive":"hku","key":"S-1\\Software"})", 5, "key not in whitelist"},
        {"registry.get", R"({"hive":"HKLM","key":"SOFTWARE\\Policies\\..\\Lsa"})", 5, "key not in whitelist"},
        {"registry.get", R"({"hive":"hkcu","key":"Software\\Policies"})", 5, "key not in whitelist"},
        {"registry.set", R"({"hive":"HKLM","key":"SYSTEM\\CurrentControlSet\\Control\\Lsa","type":"REG_FOO"})", 87, "unknown type"},
        {"registry.set", R"({"hive":"HKLM","key":"SYSTEM\\CurrentControlSet\\Control\\Lsa","type":"binary","data":"abc"})", 13, "binary data must be hex string"},
        {"registry.set", R"({"hive":"HKLM","key":"SYSTEM\\CurrentControlSet\\Control\\Lsa","type":"binary","data":"zz"})", 13, "binary data must be hex string"},
        {"registry.set", R"({"hive":"HKLM","key":"SYSTEM\\CurrentControlSet\\Control\\Lsa","type":"multi","data":"a"})", 13, "multi data must be array"},
        {"registry.set", R"({"hive":"HKLM","key":"SYSTEM\\CurrentControlSet\\Control\\Lsa","type":"dword","data":-1})", 13, "handler exception: "},
        {"registry.set", R"({"hive":"HKLM","key":{},"type":"dword"})", 13, "handler exception: "},
        {"registry.delete", R"({"hive":"HKLM","key":"SYSTEM\\CurrentControlSet\\Control\\Lsa","value":"x"})", 2, "RegOpenKeyEx failed"},
        {"registry.get", R"({"hive":"HKLM","key":"SYSTEM\\CurrentControlSet\\Control\\Lsa"})", 2, "RegOpenKeyEx failed"},
    };
    for (const Case &c : cases) {
        const Json::Value reply = call(std::string(R"({"id":3,"op":")") + c.op + R"(","args":)" + c.args + "}");
        EXPECT_FALSE(reply["ok"].asBool()) << c.args;
        EXPECT_EQ(reply["err"].asUInt(), c.err) << c.args;
        const std::string msg = reply["msg"].asString();
        // Only the start is compared, since what follows is the exception's own text. With
        // position 0, rfind looks nowhere but at the start and gives 0 on a match.
        if (std::string(c.msg) == "handler exception: ") {
            EXPECT_EQ(msg.rfind(c.msg, 0), 0u) << c.args << " " << msg;
        } else {
            EXPECT_EQ(msg, c.msg) << c.args; // the whole text, not only its start
        }
        EXPECT_FALSE(reply.isMember("data"));
    }
    // The whitelist let the Lsa rows through to type and data, so this holds only if the data is
    // converted before the key is created.
    EXPECT_FALSE(Registry::keyExists(Hive::LocalMachine, "SYSTEM\\CurrentControlSet\\Control\\Lsa"));
    EXPECT_FALSE(Registry::keyExists(Hive::CurrentUser, "Software\\Dovrel"));
    // The log has one reading: a backslash is written "\\".
    EXPECT_NE(logText().find(R"(拒绝写入未授权键：HKCU\\Software\\Dovrel)"), std::string::npos);
    EXPECT_NE(logText().find(R"(拒绝删除未授权键：HKU\\S-1\\Software)"), std::string::npos);
}

TEST_F(RegistryOpsTest, GetAndDeleteValuesAndKeys)
{
    const char *lsa = "SYSTEM\\CurrentControlSet\\Control\\Lsa";
    ASSERT_EQ(Registry::setValue(Hive::LocalMachine, lsa, "bin", RegValue::fromBytes({0xAB, 0x01})), platform::kOk);
    // A multi-string value is a run of strings closed by an empty one, so the empty string in the
    // middle ends the list when it is read. The reply below holds "one" and not "three".
    ASSERT_EQ(Registry::setValue(Hive::LocalMachine, lsa, "multi", RegValue::fromStrings({"one", "", "three"})),
              platform::kOk);
    ASSERT_EQ(Registry::setValue(Hive::LocalMachine, lsa, "q", RegValue::fromQword(1ull << 40)), platform::kOk);
    // The text stops inside the quotes of the value's name; the calls below add a name, the
    // closing quote and the braces. Its forward slashes show that get normalises the key as set
    // does.
    const std::string base = R"({"op":"registry.get","args":{"hive":"HKLM","key":"SYSTEM/CurrentControlSet/Control/Lsa","value":")";
    Json::Value reply = call(base + R"(bin"}})");
    EXPECT_EQ(reply["data"]["type"].asString(), "binary");
    EXPECT_EQ(reply["data"]["data"].asString(), "ab01");
    EXPECT_EQ(reply["data"]["key"].asString(), std::string("HKLM\\") + lsa);
    reply = call(base + R"(multi"}})");
    EXPECT_EQ(reply["data"]["type"].asString(), "multi");
    ASSERT_EQ(reply["data"]["data"].size(), 1u);
    EXPECT_EQ(reply["data"]["data"][0].asString(), "one");
    reply = call(base + R"(q"}})");
    // 2^40 needs more than 32 bits; cut to a dword it would read 0.
    EXPECT_EQ(reply["data"]["data"].asUInt64(), 1ull << 40);
    reply = call(base + R"(none"}})");
    EXPECT_EQ(reply["err"].asUInt(), 2u);
    EXPECT_EQ(reply["msg"].asString(), "RegQueryValueEx failed");

    const std::string del = R"({"op":"registry.delete","args":{"hive":"HKLM","key":"SYSTEM\\CurrentControlSet\\Control\\Lsa")";
    reply = call(del + R"(,"value":"bin"}})");
    ASSERT_TRUE(reply["ok"].asBool()) << reply;
    RegValue gone;
    EXPECT_EQ(Registry::getValue(Hive::LocalMachine, lsa, "bin", gone), platform::kFileNotFound);
    EXPECT_TRUE(call(del + R"(,"value":"bin"}})")["ok"].asBool()); // already gone
    // With no "value" member the whole key is deleted, along with "multi" and "q", which it still
    // holds.
    reply = call(del + "}}");
    ASSERT_TRUE(reply["ok"].asBool()) << reply;
    EXPECT_FALSE(Registry::keyExists(Hive::LocalMachine, lsa));
    EXPECT_TRUE(call(del + "}}")["ok"].asBool()); // a missing key counts as deleted
}

// A logged-on user asks again and again for a value of a hive the service
// leaves alone (its text is damaged): the service log says so once per file
// and reason in each interval, then how many more there were.
TEST_F(RegistryOpsTest, ARefusedStoreIsSaidOncePerIntervalWithACount)
{
    // The destructor puts the settings back because a failed ASSERT returns from the test at once,
    // and later tests in the process would otherwise run with them.
    struct ServiceNotices {
        ServiceNotices()
        {
            UseServiceStoreNotices();
            platform::setStoresKeepToOwnFiles(true);
        }
        ~ServiceNotices()
        {
            platform::setStoresKeepToOwnFiles(false);
            platform::setStoreRefusalSink(nullptr);
            platform::setDamageNoticeSink(nullptr);
        }
    } notices;
    const std::string hive = Registry::hiveFilePath(Hive::LocalMachine);
    ASSERT_TRUE(dvtest::writeFile(hive, "{\"damaged"));
    RequestOrigin user;
    user.pid = 7;
    user.uid = 1000;
    const std::string get = R"({"id":1,"op":"registry.get","args":{"hive":"HKLM","key":")" +
                            std::string("SOFTWARE\\\\Policies\\\\Microsoft\\\\Windows\\\\Personalization") +
                            R"(","value":"NoLockScreen"}})";
    for (int i = 0; i < 3000; ++i) {
        ASSERT_NE(DispatchRequest(get, user, GetOpTable()).find(R"("err":13)"), std::string::npos);
    }
    const auto count = [](const std::string &text, const std::string &what) {
        std::size_t n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
            ++n;
        }
        return n;
    };
    const std::string refusal = "拒绝改动不属于本服务的存储文件：registry: " + hive + " is not a hive of this program";
    std::string log = logText();
    EXPECT_EQ(count(log, refusal), 1u) << log.substr(0, 2000);
    // Log lines end in "\r\n", so this bounds the whole log: 3000 requests may not add more lines
    // than the limit for callers and a few others.
    EXPECT_LE(count(log, "\r\n"), std::size_t(kCallerLogLinesPerMinute) + 5);
    // The interval over, the count of the others is said.
    FlushCallerLogCounts(true);
    log = logText();
    EXPECT_EQ(count(log, refusal), 2u);
    std::smatch match;
    ASSERT_TRUE(std::regex_search(log, match, std::regex(R"(nothing was changed \((\d+) more in the last (\d+) s\)\r\n)")))
        << log.substr(0, 2000);
    // One of the 3000 refusals was logged at once, which leaves at least 2999 for the count.
    EXPECT_GE(std::stoul(match[1].str()), 2999u);
    EXPECT_EQ(dvtest::readFile(hive), "{\"damaged"); // left as it is
}

} // namespace
