/*
 * Pins the JSON texts exchanged over the service pipe by comparing whole strings, so a change in
 * member order, spacing or escaping fails here. WriteJsonCompact is checked first on its own, then
 * through the request and reply makers. ParseJsonText is fed text that must be accepted as well as
 * text that must be refused. The busy reply is checked from both sides, as text that is produced
 * and as text that is recognised.
 */
#include "shared/pipe/PipeEnvelope.h"
#include "shared/pipe/ServiceBusy.h"
#include "platform/Utf8Text.h"

#include <gtest/gtest.h>

namespace {

TEST(PipeEnvelope, CompactTextSortsMembersAndKeepsUtf8)
{
    // Members are added in an order that is not alphabetical, so the sorted output cannot come
    // from insertion order.
    Json::Value v(Json::objectValue);
    v["ok"] = true;
    v["msg"] = "成功 \"q\" \\ \t\n\x01";
    v["id"] = "abc";
    // The largest 32-bit unsigned value; going through a signed int would print -1.
    v["err"] = Json::UInt(4294967295u);
    v["data"]["list"].append(1);
    // A default Json::Value is null, and inside an array it has to be written as null, not
    // dropped.
    v["data"]["list"].append(Json::Value());
    v["data"]["list"].append(-2.5);
    v["data"]["empty"] = Json::Value(Json::objectValue);
    EXPECT_EQ(WriteJsonCompact(v),
              "{\"data\":{\"empty\":{},\"list\":[1,null,-2.5]},\"err\":4294967295,\"id\":\"abc\","
              "\"msg\":\"成功 \\\"q\\\" \\\\ \\t\\n\\u0001\",\"ok\":true}");
}

TEST(PipeEnvelope, ErrorReplyAndRequest)
{
    EXPECT_EQ(MakeErrorReply(Json::Value(), 13, "invalid json"),
              "{\"err\":13,\"id\":null,\"msg\":\"invalid json\",\"ok\":false}");
    EXPECT_EQ(MakeErrorReply("abc", 50, "unknown op: PING"),
              "{\"err\":50,\"id\":\"abc\",\"msg\":\"unknown op: PING\",\"ok\":false}");
    EXPECT_EQ(MakeServiceRequest("ping"), "{\"args\":{},\"id\":1,\"op\":\"ping\"}");
}

TEST(PipeEnvelope, ParserAcceptsCommentsAndBoundsDepth)
{
    Json::Value v;
    ASSERT_TRUE(ParseJsonText("// note\n{ \"op\" : \"ping\" /* c */ }\n", v));
    EXPECT_EQ(v["op"].asString(), "ping");
    EXPECT_FALSE(ParseJsonText("{\"op\":", v));
    // Balanced brackets, so only the depth can be the reason for refusal. The parser has to return
    // false before its nesting uses up the stack.
    EXPECT_FALSE(ParseJsonText(std::string(100000, '[') + std::string(100000, ']'), v));
}


// What a caller sent may hold any bytes; the reply text is UTF-8 all the same.
TEST(PipeEnvelope, RepliesAreValidUtf8WhateverTheCallerSent)
{
    // Each rejected byte becomes its own U+FFFD (EF BF BD), not one per broken sequence: the
    // cut-off E6 88 gives two, the surrogate ED A0 80 gives three.
    const struct {
        const char *what;
        std::string in;
        std::string out;
    } cases[] = {
        {"valid text stays", "a成功\xF0\x9F\x98\x80", "a成功\xF0\x9F\x98\x80"},
        {"stray bytes", "x\xff\xfey", "x\xEF\xBF\xBD\xEF\xBF\xBDy"},
        {"lone continuation", "\x80", "\xEF\xBF\xBD"},
        {"truncated at the end", "ab\xE6\x88", "ab\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"overlong slash", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"overlong three bytes", "\xE0\x80\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ToValidUtf8(c.in), c.out);
        EXPECT_TRUE(IsValidUtf8(ToValidUtf8(c.in)));
        // The same bytes go in as id and inside the message, so both members must be repaired.
        EXPECT_EQ(MakeErrorReply(c.in, 50, "unknown op: " + c.in),
                  "{\"err\":50,\"id\":\"" + c.out + "\",\"msg\":\"unknown op: " + c.out + "\",\"ok\":false}");
    }
    Json::Value data(Json::objectValue);
    data["\xff" "key"] = "v";
    EXPECT_EQ(WriteJsonCompact(data), "{\"\xEF\xBF\xBDkey\":\"v\"}");
}

TEST(PipeEnvelope, BusyReplyIsTheKnownPipeBusyError)
{
    EXPECT_EQ(MakeBusyReply(), R"({"err":231,"id":null,"msg":"service busy","ok":false})");
    EXPECT_TRUE(IsBusyReply(MakeBusyReply()));
    // Recognition depends on ok and err alone: another id and other words still count as busy,
    // while ok true or err 5 does not.
    EXPECT_TRUE(IsBusyReply(R"({"ok":false,"err":231,"id":1,"msg":"other words"})"));
    EXPECT_FALSE(IsBusyReply(R"({"ok":true,"err":231})"));
    EXPECT_FALSE(IsBusyReply(R"({"ok":false,"err":5})"));
    EXPECT_FALSE(IsBusyReply("not json"));
    // Only the sum over the first three attempts is fixed, so the single delays may be rebalanced
    // as long as they add up to 500 ms.
    EXPECT_EQ(ServiceBusyDelayMs(1) + ServiceBusyDelayMs(2) + ServiceBusyDelayMs(3), 500);
}

} // namespace
