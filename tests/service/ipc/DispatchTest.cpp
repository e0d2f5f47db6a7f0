#include "ServiceTestFixture.h"
#include "platform/Clock.h"
#include "platform/Firewall.h"
#include "platform/fs/OwnStoreFiles.h"
#include "platform/fs/Paths.h"
#include "platform/fs/StoreLock.h"
#include "platform/registry/Registry.h"
#include "service/ipc/Dispatch.h"
#include "shared/pipe/PipeEnvelope.h"
#include "support/StoreLockFile.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <regex>
#include <spawn.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace {

class DispatchTest : public ServiceTest {
protected:
    Json::Value seenArgs;
    int changesMade = 0;
    OpTable table {
        {"echo",
         [this](const Json::Value &args, Json::Value &data, std::uint32_t &, std::string &msg) {
             seenArgs = args;
             data["n"] = 1;
             msg = "done";
             return true;
         }},
        {"fail",
         [](const Json::Value &, Json::Value &data, std::uint32_t &err, std::string &msg) {
             data["ignored"] = true;
             err = 5;
             msg = "refused";
             return false;
         }},
        {"ping", [](const Json::Value &, Json::Value &, std::uint32_t &, std::string &) { return true; }},
        {"nulldata",
         [](const Json::Value &, Json::Value &data, std::uint32_t &, std::string &) {
             data = Json::Value();
             return true;
         }},
        {"throw.range",
         [](const Json::Value &, Json::Value &, std::uint32_t &, std::string &) -> bool {
             throw std::out_of_range("index 9");
         }},
        {"throw.int", [](const Json::Value &, Json::Value &, std::uint32_t &, std::string &) -> bool { throw 7; }},
        // A stand-in for a store: its change is made only when approved.
        {"store",
         [this](const Json::Value &, Json::Value &, std::uint32_t &err, std::string &msg) {
             const platform::Error approved = platform::approveStoreChange();
             if (approved != platform::kOk) {
                 err = approved;
                 msg = "not approved";
                 return false;
             }
             ++changesMade;
             return true;
         }},
        {"noisy",
         [](const Json::Value &, Json::Value &, std::uint32_t &, std::string &) {
             for (int i = 0; i < 5; ++i) {
                 WriteOpLog(kSvcLogWarn, "noisy line %d", i);
             }
             return true;
         }},
    };
};

TEST_F(DispatchTest, EnvelopeReplies)
{
    struct Case {
        std::string request;
        std::string reply;
    };
    const Case cases[] = {
        {"", R"({"err":13,"id":null,"msg":"invalid json","ok":false})"},
        {"ping", R"({"err":13,"id":null,"msg":"invalid json","ok":false})"},
        {R"({"id":1,"op":)", R"({"err":13,"id":null,"msg":"invalid json","ok":false})"},
        {R"([{"id":1,"op":"echo"}])", R"({"err":13,"id":null,"msg":"invalid json","ok":false})"},
        {R"({"id":1})", R"({"err":87,"id":1,"msg":"missing op","ok":false})"},
        {R"({"id":1,"op":""})", R"({"err":87,"id":1,"msg":"missing op","ok":false})"},
        {R"({"id":1,"op":7})", R"({"err":87,"id":1,"msg":"missing op","ok":false})"},
        {R"({"id":"abc","op":"PING"})", R"({"err":50,"id":"abc","msg":"unknown op: PING","ok":false})"},
        {R"({"id":1,"op":"echo","args":null})", R"({"err":87,"id":1,"msg":"args must be an object","ok":false})"},
        {R"({"id":1,"op":"echo","args":[1]})", R"({"err":87,"id":1,"msg":"args must be an object","ok":false})"},
        {R"({"op":"echo"})", R"({"data":{"n":1},"err":0,"id":null,"msg":"done","ok":true})"},
        {"/* c */ {\"id\":{\"k\":[1]},\"op\":\"echo\",\"x\":0}\n",
         R"({"data":{"n":1},"err":0,"id":{"k":[1]},"msg":"done","ok":true})"},
        {R"({"id":2,"op":"fail"})", R"({"err":5,"id":2,"msg":"refused","ok":false})"},
        {R"({"id":3,"op":"nulldata"})", R"({"err":0,"id":3,"msg":"","ok":true})"},
        {R"({"id":4,"op":"throw.range"})", R"({"err":13,"id":4,"msg":"handler exception: index 9","ok":false})"},
        {R"({"id":5,"op":"throw.int"})", R"({"err":13,"id":5,"msg":"handler exception","ok":false})"},
        {std::string(5000, '[') + std::string(5000, ']'),
         R"({"err":13,"id":null,"msg":"invalid json","ok":false})"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(DispatchRequest(c.request, 42, table), c.reply) << c.request.substr(0, 60);
    }
}

TEST_F(DispatchTest, MissingArgsReachTheOperationAsEmptyObject)
{
    seenArgs = Json::Value(7);
    DispatchRequest(R"({"id":1,"op":"echo"})", 42, table);
    EXPECT_TRUE(seenArgs.isObject());
    EXPECT_EQ(seenArgs.size(), 0u);
    DispatchRequest(R"({"id":1,"op":"echo","args":{"a":"b"}})", 42, table);
    EXPECT_EQ(seenArgs["a"].asString(), "b");
}

// The lines of the log files as "LEVEL|message", the audit file's first.
std::vector<std::string> logLines(const std::string &log)
{
    std::vector<std::string> found;
    std::size_t pos = 0;
    while ((pos = log.find("] [t", pos)) != std::string::npos) {
        const std::size_t start = log.find("] ", pos + 3) + 2;
        const std::size_t end = log.find("\r\n", start);
        found.push_back(log.substr(log.rfind('[', pos) + 1, 5) + "|" + log.substr(start, end - start));
        pos = end;
    }
    return found;
}

TEST_F(DispatchTest, LogLines)
{
    RequestOrigin origin;
    origin.pid = 42;
    origin.uid = 1000;
    for (const char *request : {"nope", R"({"id":1,"op":"PING"})", R"({"id":1})", R"({"id":1,"op":"echo","args":5})",
                                R"({"id":1,"op":"echo"})", R"({"id":1,"op":"fail"})", R"({"id":1,"op":"throw.range"})",
                                R"({"id":1,"op":"throw.int"})"}) {
        DispatchRequest(request, origin, table);
    }
    EXPECT_EQ(logLines(logText()), (std::vector<std::string> {
                                       "INFO |uid=1000 pid=42 op=echo 开始",
                                       "INFO |uid=1000 pid=42 op=echo ok",
                                       "INFO |uid=1000 pid=42 op=fail 开始",
                                       "INFO |uid=1000 pid=42 op=fail 失败：err=5 refused",
                                       "INFO |uid=1000 pid=42 op=throw.range 开始",
                                       "INFO |uid=1000 pid=42 op=throw.range 失败：err=13 handler exception: index 9",
                                       "INFO |uid=1000 pid=42 op=throw.int 开始",
                                       "INFO |uid=1000 pid=42 op=throw.int 失败：err=13 handler exception",
                                       "WARN |收到非法 JSON（来自 uid=1000 pid=42）",
                                       "WARN |未知操作：PING（uid=1000 pid=42）",
                                       "INFO |op=echo ok (uid=1000 pid=42)",
                                       "WARN |op=fail 失败：err=5 refused (uid=1000 pid=42)",
                                       "ERROR|op=throw.range 处理异常：index 9 (uid=1000 pid=42)",
                                       "ERROR|op=throw.int 处理未知异常 (uid=1000 pid=42)",
                                   }));
    // The record of what changed the system is a file of its own.
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(logDir())) {
        names.push_back(entry.path().filename().string().substr(0, 6));
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> {"audit-", "svc-20"}));
}

// Every line of the audit says who asked for which change of what, before
// the change and with its result: the target escaped as the log escapes
// text, a NUL as \0 with the rest kept. A change refused for want of rights
// is in the audit too; a read is not.
TEST_F(DispatchTest, TheAuditNamesTheTargetOfEveryChangeAndTheRefusedOnes)
{
    RequestOrigin origin;
    origin.pid = 42;
    origin.uid = 1004;
    const OpGate refuseChanges = [](const std::string &op, std::uint32_t &err, std::string &msg) {
        if (op == "echo" || op == "fail") {
            err = 5;
            msg = "access denied: administrator rights required";
            return false;
        }
        return true;
    };
    DispatchRequest(R"({"id":1,"op":"echo","args":{"port":"22","name":"a\u0000b\"c","extra":[1,"x"]}})", origin,
                    table);
    DispatchRequest(R"({"id":2,"op":"fail","args":{"name":"gone"}})", origin, table);
    DispatchRequest(R"({"id":3,"op":"echo","args":{"name":"R","port":"22"}})", origin, table, refuseChanges);
    DispatchRequest(R"({"id":4,"op":"ping"})", origin, GetOpTable(), refuseChanges);
    DispatchRequest("{\"id\":5,\"op\":\"no\\u0000pe\\u202e\"}", origin, table);
    std::vector<std::string> audit;
    for (const std::string &line : logLines(logText())) {
        if (line.rfind("INFO |uid=", 0) == 0) {
            audit.push_back(line);
        }
    }
    EXPECT_EQ(audit, (std::vector<std::string> {
                         R"(INFO |uid=1004 pid=42 op=echo name="a\0b\"c" port="22" extra="[1,\"x\"]" 开始)",
                         R"(INFO |uid=1004 pid=42 op=echo name="a\0b\"c" port="22" extra="[1,\"x\"]" ok)",
                         R"(INFO |uid=1004 pid=42 op=fail name="gone" 开始)",
                         R"(INFO |uid=1004 pid=42 op=fail name="gone" 失败：err=5 refused)",
                         R"(INFO |uid=1004 pid=42 op=echo name="R" port="22" 拒绝：err=5 access denied: administrator )"
                         R"(rights required)",
                     }));
    EXPECT_NE(logText().find("未知操作：no\\0pe\\u202e（uid=1004 pid=42）\r\n"), std::string::npos) << logText();
}

TEST_F(DispatchTest, ACallersLinesAreLimitedPerUidButChangesAreAlwaysRecorded)
{
    ResetCallerLog(600000, 3);
    const auto send = [this](std::uint32_t uid, const std::string &request, int times) {
        RequestOrigin origin;
        origin.pid = 7;
        origin.uid = uid;
        for (int i = 0; i < times; ++i) {
            DispatchRequest(request, origin, table);
        }
    };
    send(1000, "junk", 10);
    send(1000, R"({"id":1,"op":"echo"})", 2);
    send(1001, "junk", 1);   // another uid has a budget of its own
    send(0, "junk", 5);      // root is not limited
    const auto count = [](const std::string &text, const std::string &what) {
        std::size_t n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
            ++n;
        }
        return n;
    };
    std::string log = logText();
    EXPECT_EQ(count(log, "收到非法 JSON（来自 uid=1000 pid=7）"), 3u);
    EXPECT_EQ(count(log, "收到非法 JSON（来自 uid=1001 pid=7）"), 1u);
    EXPECT_EQ(count(log, "收到非法 JSON（来自 uid=0 pid=7）"), 5u);
    EXPECT_EQ(count(log, "op=echo ok (uid=1000 pid=7)"), 0u);
    EXPECT_EQ(count(log, "uid=1000 pid=7 op=echo ok"), 2u);
    EXPECT_EQ(count(log, "行日志未记录"), 0u); // the minute is not over
    // What an operation writes while it works for a caller is that caller's.
    send(1002, R"({"id":1,"op":"noisy"})", 1);
    EXPECT_EQ(count(logText(), "noisy line"), 3u);
    for (int i = 0; i < 4; ++i) {
        WriteOpLog(kSvcLogWarn, "noisy line of the service itself");
    }
    EXPECT_EQ(count(logText(), "noisy line of the service itself"), 4u);

    // Once the minute is over, the count of what was left out is written.
    ResetCallerLog(30, 3);
    send(1000, "junk", 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    FlushCallerLogCounts();
    log = logText();
    EXPECT_EQ(count(log, "uid=1000 的请求另有 2 行日志未记录（每分钟最多记录 3 行）"), 1u) << log;
    FlushCallerLogCounts(true); // nothing left to count
    EXPECT_EQ(count(logText(), "行日志未记录"), 1u);
}

TEST_F(DispatchTest, AFloodOfRefusedChangesLeavesTheRecordOfEarlierChanges)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "the machine hive is written by root only";
    }
    SetSvcLogLimits(64 * 1024, 2); // a small cap, so that any unlimited flood would rotate parts away
    ResetCallerLog(3600 * 1000);   // one window however long the flood takes
    RequestOrigin admin;
    admin.pid = 4242;
    admin.uid = 1000;
    RequestOrigin root = admin;
    root.uid = 0;
    const OpTable &service = GetOpTable();
    const std::string allowed = R"({"id":1,"op":"registry.set","args":{"hive":"HKLM",
        "key":"SOFTWARE\\Policies\\Microsoft\\Windows\\Personalization","value":"NoLockScreen",
        "type":"REG_DWORD","data":1}})";
    ASSERT_NE(DispatchRequest(allowed, root, service).find("\"ok\":true"), std::string::npos);
    ASSERT_NE(DispatchRequest(allowed, admin, service).find("\"ok\":true"), std::string::npos);
    const std::string outside = R"({"id":2,"op":"registry.set","args":{"hive":"HKCU","key":"Software\\Dovrel",
        "value":"x","type":"REG_SZ","data":"y"}})";
    for (int i = 0; i < 100000; ++i) {
        ASSERT_EQ(DispatchRequest(outside, admin, service),
                  R"({"err":5,"id":2,"msg":"key not in whitelist","ok":false})");
    }
    FlushCallerLogCounts(true);
    std::string audit;
    for (const auto &entry : std::filesystem::directory_iterator(logDir())) {
        if (entry.path().filename().string().rfind("audit-", 0) == 0) {
            audit += dvtest::readFile(entry.path().string());
        }
    }
    const std::string target = R"(hive="HKLM" key="SOFTWARE\\Policies\\Microsoft\\Windows\\Personalization" )"
                               R"(value="NoLockScreen" type="REG_DWORD" data=1)";
    EXPECT_NE(audit.find("uid=0 pid=4242 op=registry.set " + target + " ok\r\n"), std::string::npos) << audit;
    EXPECT_NE(audit.find("uid=1000 pid=4242 op=registry.set " + target + " ok\r\n"), std::string::npos);
    // The refusals: a minute's lines of the caller, then how many were left out.
    const auto count = [&audit](const std::string &what) {
        std::size_t n = 0;
        for (std::size_t at = audit.find(what); at != std::string::npos; at = audit.find(what, at + 1)) {
            ++n;
        }
        return n;
    };
    const std::size_t written = count(R"(uid=1000 pid=4242 op=registry.set hive="HKCU" key="Software\\Dovrel" )"
                                      R"(value="x" type="REG_SZ" data="y" 失败：err=5 key not in whitelist)");
    EXPECT_GE(written, 1u);
    EXPECT_LE(written, std::size_t(kCallerLogLinesPerMinute));
    EXPECT_NE(audit.find("次未成功的更改未逐条记录"), std::string::npos);
    EXPECT_LT(audit.size(), 64u * 1024u);
}

TEST_F(DispatchTest, PingOfTheServiceTable)
{
    Json::Value reply;
    ASSERT_TRUE(ParseJsonText(DispatchRequest(R"({"id":1,"op":"ping","args":{"x":1}})", 1), reply));
    EXPECT_TRUE(reply["ok"].asBool());
    const Json::Value &data = reply["data"];
    EXPECT_EQ(data["version"].asString(), "1.0.0");
    EXPECT_FALSE(data["runningAsService"].asBool());
    EXPECT_EQ(data["elevated"].asBool(), ::geteuid() == 0);
    EXPECT_EQ(data["pid"].asUInt(), unsigned(::getpid()));
    EXPECT_TRUE(data["session"].isUInt());
    EXPECT_FALSE(data["account"].asString().empty());
}

// The audit's lines as written, without their time and level.
std::vector<std::string> auditLines(const std::string &dir)
{
    std::vector<std::string> lines;
    for (const auto &entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().filename().string().rfind("audit-", 0) != 0) {
            continue;
        }
        const std::string text = dvtest::readFile(entry.path().string());
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find("\r\n", at);
            const std::string line = text.substr(at, end - at);
            const std::size_t thread = line.find("] [t");
            lines.push_back(line.substr(line.find("] ", thread + 3) + 2));
            at = end + 2;
        }
    }
    return lines;
}

// The fields of an audit line as a reader splits them without knowing
// anything of the request: "name=value" tokens separated by one blank, a
// name or value either bare (letters, digits, _ . - +) or quoted with \" and
// \\ inside, then the result. Empty when the line does not split so.
std::vector<std::string> splitAuditLine(const std::string &line, std::string &result)
{
    static const std::regex field(R"re(([A-Za-z0-9_.+-]+|"(?:[^"\\]|\\.)*")=("(?:[^"\\]|\\.)*"(?:…)?|[A-Za-z0-9_.+-]+) )re");
    std::vector<std::string> fields;
    auto at = line.cbegin();
    std::smatch match;
    while (std::regex_search(at, line.cend(), match, field, std::regex_constants::match_continuous)) {
        fields.push_back(match[1].str() + "=" + match[2].str());
        at = match[0].second;
    }
    result.assign(at, line.cend());
    return fields;
}

// Whatever a caller puts in its request, every line of the audit has one
// reading: the same fields for a reader that splits it on blanks outside
// quotes, and a caller's own backslashes never read as an escape.
TEST_F(DispatchTest, EveryAuditLineHasOneReading)
{
    RequestOrigin origin;
    origin.pid = 7;
    origin.uid = 0;
    struct Row {
        const char *what;
        std::string args; // the request's "args" as JSON
        std::vector<std::string> fields;
    };
    const Row rows[] = {
        {"a name that ends in a backslash", R"({"name":"end\\","port":"1"})", {R"(name="end\\")", R"(port="1")"}},
        {"a caller's literal \0 and a NUL", R"({"name":"a\\0b","app":"a\u0000b"})", {R"(name="a\\0b")", R"(app="a\0b")"}},
        {"a caller's literal \u202e and the override itself", R"({"name":"x\\u202ey","app":"x\u202ey"})",
         {R"(name="x\\u202ey")", R"(app="x\u202ey")"}},
        {"an argument name that forges a line", R"({"z ok\r\nuid=0 op=\"x\"":1})", {R"("z ok\r\nuid=0 op=\"x\""=1)"}},
        {"an argument name that forges the result", R"({"失败：err":5,"ok":"ok"})", {R"(ok="ok")", R"("失败：err"=5)"}},
        {"quotes and blanks in a list", R"({"zz":["a b","\""]})", {R"(zz="[\"a b\",\"\\\"\"]")"}},
        {"numbers and the rest bare", R"({"profiles":-7,"x":true,"y":null,"w":0.5})",
         {"profiles=-7", "w=0.5", "x=true", "y=null"}},
        {"a long text is cut between characters", "{\"name\":\"" + std::string(199, 'a') + "\\u00e9\"}",
         {"name=\"" + std::string(199, 'a') + "\"…"}},
        // Characters that show nothing never let one name read as another.
        {"zero-width and invisible characters", R"({"name":"R\u200bD\u2060P","app":"\ufeffa\u00adb"})",
         {R"(name="R\u200bD\u2060P")", R"(app="\ufeffa\u00adb")"}},
        {"a tag character past the first plane", "{\"name\":\"a\xf3\xa0\x80\x81" "b\"}", {R"(name="a\U000e0001b")"}},
        // Bytes that are not UTF-8 are named as a store keeps them: U+FFFD.
        {"bytes that are not UTF-8", "{\"name\":\"R\xff\xfeP\"}", {"name=\"R\xef\xbf\xbd\xef\xbf\xbdP\""}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        ResetSvcLogDir();
        std::filesystem::remove_all(logDir());
        DispatchRequest(R"({"id":1,"op":"echo","args":)" + row.args + "}", origin, table);
        std::string expected = "uid=0 pid=7 op=echo";
        for (const std::string &f : row.fields) {
            expected += " " + f;
        }
        const std::vector<std::string> lines = auditLines(logDir());
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], expected + " 开始");
        EXPECT_EQ(lines[1], expected + " ok");
        std::string result;
        std::vector<std::string> split = splitAuditLine(lines[1], result);
        std::vector<std::string> want {"uid=0", "pid=7", "op=echo"};
        want.insert(want.end(), row.fields.begin(), row.fields.end());
        EXPECT_EQ(split, want);
        EXPECT_EQ(result, "ok");
    }
}

// A change is recorded before it is made; one whose record neither the
// audit file nor the system log can take is not made, and its caller is
// told so. A change refused before anything was to be written leaves no
// record of its start.
TEST_F(DispatchTest, AChangeWhoseRecordCannotBeKeptIsNotMade)
{
    SetSvcLogClock([] { return std::chrono::system_clock::time_point(std::chrono::hours(24 * 365 * 30)); });
    RequestOrigin origin;
    origin.pid = 7;
    origin.uid = 0;
    DispatchRequest(R"({"id":1,"op":"echo"})", origin, table); // makes the folder and the day's files
    std::string auditFile;
    for (const auto &entry : std::filesystem::directory_iterator(logDir())) {
        if (entry.path().filename().string().rfind("audit-", 0) == 0) {
            auditFile = entry.path().string();
        }
    }
    ASSERT_FALSE(auditFile.empty());
    ASSERT_EQ(::unlink(auditFile.c_str()), 0);
    ASSERT_TRUE(platform::makeDirs(auditFile)); // the audit can take nothing

    Json::Value reply;
    ASSERT_TRUE(ParseJsonText(DispatchRequest(R"({"id":2,"op":"store","args":{"name":"R"}})", origin, table), reply));
    EXPECT_FALSE(reply["ok"].asBool());
    EXPECT_NE(reply["err"].asUInt(), 0u);
    EXPECT_EQ(reply["msg"].asString(), kAuditUnkeptMessage);
    EXPECT_EQ(changesMade, 0);

    // With the system log to take the record, the change is made.
    SystemLogListener systemLog(env().root() + "/log.sock");
    ASSERT_TRUE(systemLog.bound());
    ASSERT_TRUE(ParseJsonText(DispatchRequest(R"({"id":3,"op":"store","args":{"name":"R"}})", origin, table), reply));
    EXPECT_TRUE(reply["ok"].asBool()) << reply;
    EXPECT_EQ(changesMade, 1);
    std::vector<std::string> records;
    for (const std::string &message : systemLog.take()) {
        if (message.find(": audit: ") != std::string::npos) {
            records.push_back(message.substr(message.find(": audit: ") + 9));
        }
    }
    EXPECT_EQ(records, (std::vector<std::string> {R"(uid=0 pid=7 op=store name="R" 开始)",
                                                  R"(uid=0 pid=7 op=store name="R" ok)"}));
}

// The file system of the service's program data is full: an
// administrator's firewall change is refused with the disk's error (112)
// until the system log keeps its record.
TEST_F(DispatchTest, OnAFullDiskNoChangeGoesUnrecorded)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "mounting a small file system needs root";
    }
    const std::string data = env().root() + "/programdata";
    ASSERT_TRUE(platform::makeDirs(data));
    if (::mount("tmpfs", data.c_str(), "tmpfs", 0, "size=256k,mode=0755") != 0) {
        GTEST_SKIP() << "no tmpfs can be mounted here: " << std::strerror(errno);
    }
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount {data};
    ASSERT_TRUE(platform::makeDirs(logDir())); // the service ran there before the disk filled
    {
        const int fd = ::open((data + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        const std::string block(4096, 'x');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        ::close(fd);
    }
    env().setVar("DOVREL_FIREWALL_FILE", env().root() + "/machine/firewall.json");
    ResetSvcLogDir();
    RequestOrigin admin;
    admin.pid = 7;
    admin.uid = 1000;
    const std::string add = R"({"id":1,"op":"firewall.addRule","args":{"name":"R","port":"22"}})";
    Json::Value reply;
    ASSERT_TRUE(ParseJsonText(DispatchRequest(add, admin, GetOpTable()), reply));
    EXPECT_FALSE(reply["ok"].asBool());
    EXPECT_EQ(reply["err"].asUInt(), 112u) << reply;
    EXPECT_EQ(reply["msg"].asString(), kAuditUnkeptMessage);
    platform::FirewallRule rule;
    EXPECT_EQ(platform::Firewall::findRule("R", rule), platform::kFileNotFound);

    SystemLogListener systemLog(env().root() + "/log.sock");
    ASSERT_TRUE(ParseJsonText(DispatchRequest(add, admin, GetOpTable()), reply));
    EXPECT_TRUE(reply["ok"].asBool()) << reply;
    EXPECT_EQ(platform::Firewall::findRule("R", rule), platform::kOk);
    std::size_t records = 0;
    for (const std::string &message : systemLog.take()) {
        records += message.find(R"(: audit: uid=1000 pid=7 op=firewall.addRule name="R" port="22" )") != std::string::npos;
    }
    EXPECT_EQ(records, 2u); // its start and its result
}

// A store held locked past the caller's time is not changed: the caller
// is answered 1460 within its time, and the audit says so. A request whose
// caller's time is over before it runs changes nothing at all.
TEST_F(DispatchTest, NoChangeIsMadeAfterItsCallerHasGivenUp)
{
    env().setVar("DOVREL_REGISTRY_DIR", env().root() + "/registry");
    const std::string hive = platform::Registry::hiveFilePath(platform::Hive::CurrentUser);
    ASSERT_TRUE(platform::makeDirs(platform::parentPath(hive)));
    const int held = dvtest::openStoreLockFile(hive);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0); // another writer that does not let go
    {
        platform::StoreWorkScope work(platform::monotonicMs() + 150, {});
        EXPECT_EQ(platform::Registry::setString(platform::Hive::CurrentUser, "Software\\Dovrel", "v", "x"),
                  platform::kTimeout);
        EXPECT_TRUE(work.timedOut());
    }
    ::close(held);
    std::string value;
    EXPECT_EQ(platform::Registry::getString(platform::Hive::CurrentUser, "Software\\Dovrel", "v", value),
              platform::kFileNotFound);

    RequestOrigin late;
    late.pid = 7;
    late.uid = 0;
    late.receivedMs = platform::monotonicMs() - kChangeDeadlineFromAcceptMs - 1;
    Json::Value reply;
    ASSERT_TRUE(ParseJsonText(DispatchRequest(R"({"id":1,"op":"store"})", late, table), reply));
    EXPECT_FALSE(reply["ok"].asBool());
    EXPECT_EQ(reply["err"].asUInt(), 1460u);
    EXPECT_EQ(reply["msg"].asString(), kCallerTimeOverMessage);
    EXPECT_EQ(changesMade, 0);
    const std::vector<std::string> lines = auditLines(logDir());
    EXPECT_EQ(lines, (std::vector<std::string> {"uid=0 pid=7 op=store 失败：err=1460 " +
                                                std::string(kCallerTimeOverMessage)}));

    // A read is answered whenever it runs; a change whose caller waited a
    // while for a slot is made while its caller still waits.
    ASSERT_TRUE(ParseJsonText(DispatchRequest(R"({"id":2,"op":"ping"})", late, table), reply));
    EXPECT_TRUE(reply["ok"].asBool()) << reply.toStyledString();
    RequestOrigin queued = late;
    queued.receivedMs = platform::monotonicMs() - 3000;
    ASSERT_TRUE(ParseJsonText(DispatchRequest(R"({"id":3,"op":"store"})", queued, table), reply));
    EXPECT_TRUE(reply["ok"].asBool()) << reply.toStyledString();
    EXPECT_EQ(changesMade, 1);
}

// The scene of a stranger's lock: uid 65534 made a lock file beside the
// store in a folder everyone may write, and holds it. No writer uses it:
// root's change is made within its caller's time, in every mode. A lock
// folder the stranger made there in place of the store's own is refused at
// once, with a notice that says which and why, and nothing is made later.
TEST_F(DispatchTest, AStrangersLockDelaysNoChangePastItsCaller)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "the stranger is run with setpriv";
    }
    ::chmod(env().root().c_str(), 0755);
    const std::string pub = env().root() + "/pub";
    ASSERT_TRUE(platform::makeDirs(pub));
    ASSERT_EQ(::chmod(pub.c_str(), 01777), 0);
    const std::string store = pub + "/fw.json";
    env().setVar("DOVREL_FIREWALL_FILE", store);
    const std::string marker = pub + "/held";
    std::string script = "exec setpriv --reuid=65534 --regid=65534 --clear-groups flock " + store +
                         ".lock sh -c 'echo > " + marker + "; exec sleep 60'";
    const char *argv[] = {"sh", "-c", script.c_str(), nullptr};
    // The stranger is a group of its own: flock's child (the sleep) holds the
    // lock and this program's output too, and must end with it, not a minute later.
    posix_spawnattr_t attr;
    ASSERT_EQ(posix_spawnattr_init(&attr), 0);
    ASSERT_EQ(posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP), 0);
    ASSERT_EQ(posix_spawnattr_setpgroup(&attr, 0), 0);
    pid_t stranger = -1;
    const int spawned = posix_spawnp(&stranger, "sh", nullptr, &attr, const_cast<char **>(argv), environ);
    posix_spawnattr_destroy(&attr);
    ASSERT_EQ(spawned, 0);
    struct Reap {
        pid_t pid;
        ~Reap()
        {
            if (pid > 0) {
                ::kill(-pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        }
    } reap {stranger};
    ASSERT_TRUE(dvtest::waitSleeping([&] { return platform::isRegularFile(marker); }, 10000)) << "the stranger did not start";
    struct stat st {};
    ASSERT_EQ(::stat((store + ".lock").c_str(), &st), 0);
    ASSERT_EQ(st.st_uid, 65534u);

    struct KeepToOwnFiles {
        explicit KeepToOwnFiles(bool on) { platform::setStoresKeepToOwnFiles(on); }
        ~KeepToOwnFiles() { platform::setStoresKeepToOwnFiles(false); }
    };
    RequestOrigin root;
    root.pid = 7;
    root.uid = 0;
    Json::Value reply;
    for (const bool keepToOwn : {false, true}) {
        SCOPED_TRACE(keepToOwn ? "the service's own files" : "any files");
        const KeepToOwnFiles mode(keepToOwn);
        root.receivedMs = platform::monotonicMs() - kStoreWorkDeadlineMs + 3000; // a caller that has waited a while
        const std::string add = std::string(R"({"id":1,"op":"firewall.addRule","args":{"name":")") +
                                (keepToOwn ? "B" : "A") + R"(","port":"22"}})";
        ASSERT_TRUE(ParseJsonText(DispatchRequest(add, root, GetOpTable()), reply));
        EXPECT_TRUE(reply["ok"].asBool()) << reply;
    }
    platform::FirewallRule rule;
    EXPECT_EQ(platform::Firewall::findRule("A", rule), platform::kOk);
    EXPECT_EQ(platform::Firewall::findRule("B", rule), platform::kOk);

    // The stranger's own lock folder where the store's would be.
    const std::string folder = platform::parentPath(platform::storeLockPath(store));
    std::filesystem::remove_all(folder);
    ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    root.receivedMs = 0;
    const std::string addC = R"({"id":1,"op":"firewall.addRule","args":{"name":"C","port":"22"}})";
    for (const bool keepToOwn : {false, true}) {
        SCOPED_TRACE(keepToOwn ? "the service's own files" : "any files");
        const KeepToOwnFiles mode(keepToOwn);
        ASSERT_TRUE(ParseJsonText(DispatchRequest(addC, root, GetOpTable()), reply));
        EXPECT_EQ(reply["err"].asUInt(), 13u) << reply; // refused, not waited for
        EXPECT_EQ(reply["msg"].asString(), "firewall: " + folder + " is not a lock folder of this program (it "
                                           "belongs to uid 65534); it was left as it is and nothing was changed");
    }
    ::kill(-stranger, SIGKILL);
    ::waitpid(stranger, nullptr, 0);
    reap.pid = -1;
    EXPECT_EQ(platform::Firewall::findRule("C", rule), platform::kFileNotFound);
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u); // left as it is
    EXPECT_EQ(st.st_mode & 0777, 0777u);
}

// A lock file an earlier version left open to others (0644, beside the
// store) may be opened and locked by any user. No writer uses it any more:
// root's change is made at once, under the store's own private lock, and the
// old file is left as it is.
TEST_F(DispatchTest, AStrangerHoldingAnOldLockFileHoldsUpNoChange)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "the stranger is run with setpriv";
    }
    struct KeepToOwnFiles {
        KeepToOwnFiles() { platform::setStoresKeepToOwnFiles(true); }
        ~KeepToOwnFiles() { platform::setStoresKeepToOwnFiles(false); }
    } keepToOwnFiles;
    ::chmod(env().root().c_str(), 0755);
    const std::string pub = env().root() + "/pub";
    ASSERT_TRUE(platform::makeDirs(pub));
    ASSERT_EQ(::chmod(pub.c_str(), 01777), 0);
    const std::string state = env().root() + "/state";
    ASSERT_TRUE(platform::makeDirs(state + "/registry"));
    ::chmod(state.c_str(), 0755);
    ::chmod((state + "/registry").c_str(), 0755);
    env().setVar("DOVREL_FIREWALL_FILE", state + "/firewall.json");
    env().setVar("DOVREL_REGISTRY_DIR", state + "/registry");
    struct Row {
        const char *what;
        std::string store;
        std::string request;
    };
    const Row rows[] = {
        {"firewall", platform::Firewall::storePath(),
         R"({"id":1,"op":"firewall.addRule","args":{"name":"R","port":"22"}})"},
        {"machine hive", platform::Registry::hiveFilePath(platform::Hive::LocalMachine),
         R"({"id":1,"op":"registry.set","args":{"hive":"HKLM","key":"SOFTWARE/Policies/Microsoft/Windows/Personalization","value":"V","type":"dword","data":1}})"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        const std::string lock = row.store + ".lock";
        const int old = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(old, 0);
        ::fchmod(old, 0644);
        ::close(old);
        const std::string marker = pub + "/held";
        ::unlink(marker.c_str());
        std::string script = "exec setpriv --reuid=65534 --regid=65534 --clear-groups flock " + lock +
                             " sh -c 'echo > " + marker + "; exec sleep 60'";
        const char *argv[] = {"sh", "-c", script.c_str(), nullptr};
        posix_spawnattr_t attr;
        ASSERT_EQ(posix_spawnattr_init(&attr), 0);
        ASSERT_EQ(posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP), 0);
        ASSERT_EQ(posix_spawnattr_setpgroup(&attr, 0), 0);
        pid_t stranger = -1;
        const int spawned = posix_spawnp(&stranger, "sh", nullptr, &attr, const_cast<char **>(argv), environ);
        posix_spawnattr_destroy(&attr);
        ASSERT_EQ(spawned, 0);
        struct Reap {
            pid_t pid;
            ~Reap()
            {
                ::kill(-pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        } reap {stranger};
        ASSERT_TRUE(dvtest::waitSleeping([&] { return platform::isRegularFile(marker); })) << "the stranger did not lock";
        struct stat before {};
        ASSERT_EQ(::stat(lock.c_str(), &before), 0);

        RequestOrigin root;
        root.pid = 7;
        root.uid = 0;
        Json::Value reply;
        ASSERT_TRUE(ParseJsonText(DispatchRequest(row.request, root, GetOpTable()), reply));
        EXPECT_TRUE(reply["ok"].asBool()) << reply;
        struct stat st {};
        ASSERT_EQ(::stat(platform::storeLockPath(row.store).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(st.st_uid, 0u);
        ASSERT_EQ(::stat(lock.c_str(), &st), 0);
        EXPECT_EQ(st.st_ino, before.st_ino);
        EXPECT_EQ(st.st_mode & 0777, 0644u);
    }
}

} // namespace
