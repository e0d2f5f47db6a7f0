/*
 * Tests the log in two halves: what a record holds when it reaches the sink, and how larDebugLine
 * turns a record into text. The fixture installs a capturing sink for the first half, while the
 * second builds its records by hand. Sink, module path and assert level are set for the whole
 * process, so each test that changes one has it put back.
 */
#include "Universal/LarLog.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ctime>
#include <regex>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

// A copy of a record, taken inside the sink (the record dies with the call).
struct Captured {
    std::uint64_t kind;
    std::string modulePath, sourceFile, function, signature, errorText, message;
    int line;
    std::uint32_t threadId, lastError;
    std::int64_t time;
};
// Global because a sink receives nothing but the record and so has no other way to reach the test.
std::vector<Captured> g_records;

std::int32_t captureSink(const universal::LarLogRecord *r)
{
    // The values follow the member order of Captured. Only a null message is caught; the other
    // texts must not be null, since a std::string cannot be built from a null pointer.
    g_records.push_back({r->kind, r->modulePath, r->sourceFile, r->function, r->signature, r->errorText,
                         r->message ? r->message : "", r->line, r->threadId, r->lastError, r->time});
    return 0;
}

class LarLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_records.clear();
        __lar_set_log(captureSink);
    }
    void TearDown() override { __lar_set_log(universal::defaultLogSink); }
};

// Kind, module path and function keep the defaults of LarLogRecord. The time is the current one,
// so tests can check only the shape of the date.
universal::LarLogRecord record(std::uint32_t lastError, const char *errorText)
{
    universal::LarLogRecord r;
    r.sourceFile = "/src/Universal/Dump.cpp";
    r.line = 42;
    r.signature = "static int universal::Dump::Initialize()";
    r.threadId = 77;
    r.lastError = lastError;
    r.errorText = errorText;
    r.message = "GetProcAddress failed";
    r.time = std::int64_t(std::time(nullptr));
    return r;
}

} // namespace

TEST_F(LarLogTest, ACheckCarriesItsPlaceThreadAndLastError)
{
    universal::larSetModulePath("/opt/dovrel/dovrel64");
    const std::int64_t before = std::int64_t(std::time(nullptr));
    // Set last before the check, so that no other call can change errno first. EACCES must arrive
    // as code 5 with its matching text.
    errno = EACCES;
    // The check must stay on the very next line, or the expected number is wrong.
    const int line = __LINE__ + 1;
    LAR_CHECK_LOG("open %s failed: %d", "x.json", 3);
    ASSERT_EQ(g_records.size(), 1u);
    const Captured &r = g_records[0];
    EXPECT_EQ(r.kind, 0u);
    EXPECT_EQ(r.modulePath, "/opt/dovrel/dovrel64");
    EXPECT_NE(r.sourceFile.find("LarLogTest.cpp"), std::string::npos);
    EXPECT_EQ(r.line, line);
    EXPECT_EQ(r.function, "TestBody");
    EXPECT_NE(r.signature.find("TestBody"), std::string::npos);
    EXPECT_EQ(r.threadId, std::uint32_t(::syscall(SYS_gettid)));
    EXPECT_EQ(r.lastError, 5u);
    EXPECT_EQ(r.errorText, "Access is denied.\r\n");
    EXPECT_EQ(r.message, "open x.json failed: 3");
    EXPECT_GE(r.time, before);
    EXPECT_LE(r.time, std::int64_t(std::time(nullptr)));
    universal::larSetModulePath("");
}

TEST_F(LarLogTest, NoMessageOrNoSinkBuildsNoRecord)
{
    // The capturing sink is still installed here, so the missing message alone must stop the
    // record.
    universal::larLog(nullptr, 0, __FILE__, __LINE__, "f", "", "void f()", nullptr);
    EXPECT_TRUE(g_records.empty());
    __lar_set_log(nullptr);
    EXPECT_EQ(universal::larCurrentSink(), nullptr);
    LAR_CHECK_LOG("dropped");
    EXPECT_TRUE(g_records.empty());
}

TEST_F(LarLogTest, AssertLevelIsStored)
{
    EXPECT_EQ(universal::larAssertLevel(), 1);
    __lar_set_assert_level(3);
    EXPECT_EQ(universal::larAssertLevel(), 3);
    // Puts back the level that the first check of this test expects.
    __lar_set_assert_level(1);
}

TEST(LarDebugLine, WithALastErrorEndsWithItsCodeAndText)
{
    std::string line;
    ASSERT_TRUE(universal::larDebugLine(record(5, "Access is denied.\r\n"), line));
    // The milliseconds are 000 because the record's time is in whole seconds. The closing line
    // break belongs to the error text; a second one would fail the match, which covers the whole
    // line.
    const std::regex shape(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}:000 GetProcAddress failed )"
                           R"(/src/Universal/Dump\.cpp\(42\): static int universal::Dump::Initialize\(\) )"
                           R"(ThreadId:77 GetLastError 5 Access is denied\.\r\n)");
    EXPECT_TRUE(std::regex_match(line, shape)) << line;
}

TEST(LarDebugLine, WithoutALastErrorEndsWithALineBreak)
{
    std::string line;
    ASSERT_TRUE(universal::larDebugLine(record(0, "\r\n"), line));
    // Ending right after the thread id proves that code 0 leaves out the GetLastError part.
    const std::string tail = "ThreadId:77\r\n";
    // Without this check, a shorter line would make the subtraction below wrap around.
    ASSERT_GE(line.size(), tail.size());
    EXPECT_EQ(line.substr(line.size() - tail.size()), tail);
}

TEST(LarDebugLine, OtherKindsAndMissingMessages)
{
    std::string line;
    // Kinds 1 and 3 give no line. Kind 2 gives the bare message, without time, place, thread or
    // line break.
    universal::LarLogRecord r = record(0, "\r\n");
    r.kind = 1;
    EXPECT_FALSE(universal::larDebugLine(r, line));
    r.kind = 3;
    EXPECT_FALSE(universal::larDebugLine(r, line));
    r.kind = 2;
    ASSERT_TRUE(universal::larDebugLine(r, line));
    EXPECT_EQ(line, "GetProcAddress failed");
    r.message = nullptr;
    EXPECT_FALSE(universal::larDebugLine(r, line));
    // The record still has its null message here, and the sinks must cope with that as well as
    // with no record at all.
    EXPECT_EQ(universal::larDebugSink(&r), 1);
    EXPECT_EQ(universal::defaultLogSink(&r), 1);
    EXPECT_EQ(universal::defaultLogSink(nullptr), 1);
}
