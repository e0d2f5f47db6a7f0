/*
 * Pins the exact text that compactJsonText writes and what parseJsonText accepts. A Json::Value
 * goes out as a single line with a closing newline, and the last test sends such a line back
 * through the parser and compares the values.
 */
#include "dovrel/items/layout/CompactJson.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <limits>

namespace {

TEST(CompactJson, WritesOneLineWithKeysInByteOrder)
{
    Json::Value v(Json::objectValue);
    v["b"] = 1;
    v["B"] = true;
    v["a"] = Json::Value(Json::arrayValue);
    v["a"].append(Json::Value());
    v["a"].append(false);
    v["a"].append(Json::Value(Json::objectValue));
    v["aa"] = Json::Value(Json::arrayValue);
    // Neither this value nor -(2^53 + 1) below has an exact double, so the digits survive only if
    // integers are written without passing through one.
    v["_"] = Json::UInt64(18446744073709551615ull);
    v["-"] = Json::Int64(-9007199254740993ll);
    EXPECT_EQ(compactJsonText(v),
              "{\"-\":-9007199254740993,\"B\":true,\"_\":18446744073709551615,\"a\":[null,false,{}],\"aa\":[],\"b\":1}\n");
}

TEST(CompactJson, DoublesInShortestGeneralForm)
{
    struct Case {
        double value;
        const char *text;
    } cases[] = {
        {1.0, "1"},
        {1.25, "1.25"},
        {-2.0, "-2"},
        {0.0, "0"},
        {1.5, "1.5"},
        {0.1, "0.10000000000000001"},
        {1e20, "1e+20"},
        {1.75e-7, "1.7499999999999999e-07"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {std::numeric_limits<double>::infinity(), "1e+9999"},
        {-std::numeric_limits<double>::infinity(), "-1e+9999"},
    };
    for (const Case &c : cases) {
        Json::Value v(Json::arrayValue);
        v.append(c.value);
        EXPECT_EQ(compactJsonText(v), std::string("[") + c.text + "]\n") << c.text;
    }
}

TEST(CompactJson, StringsKeepUtf8AndEscapeControls)
{
    Json::Value v(Json::objectValue);
    // The explicit length keeps the NUL inside the string; without it the text would end after
    // "a".
    const std::string withNul("a\0b", 3);
    v["s"] = "桌面 \"q\" \\ \b\f\n\r\t\x01\x1f\x7f/é";
    v["n"] = Json::Value(withNul.data(), withNul.data() + withNul.size());
    v["ключ\n"] = 0;
    // 0x7f, the slash and UTF-8 bytes pass through unescaped, and keys are escaped like values.
    EXPECT_EQ(compactJsonText(v), "{\"n\":\"a\\u0000b\",\"s\":\"桌面 \\\"q\\\" \\\\ \\b\\f\\n\\r\\t\\u0001\\u001F\x7f/é\","
                                  "\"ключ\\n\":0}\n");
}

TEST(CompactJson, ParsesWithCommentsAndRefusesBadText)
{
    Json::Value root;
    ASSERT_TRUE(parseJsonText("// saved\n{\"a\": /* one */ 1}\n", root));
    EXPECT_EQ(root["a"].asInt(), 1);
    ASSERT_TRUE(parseJsonText("\"just text\"", root)); // a root of any type
    EXPECT_EQ(root.asString(), "just text");

    std::string error;
    EXPECT_FALSE(parseJsonText("{\"a\":", root, &error));
    EXPECT_FALSE(error.empty());
    // Nesting far beyond any document must fail cleanly rather than exhaust the stack.
    EXPECT_FALSE(parseJsonText(std::string(200000, '['), root));
}

TEST(CompactJson, WrittenTextReadsBackEqual)
{
    Json::Value v(Json::objectValue);
    v["x"]["y"] = "ü\t";
    // A whole double such as 3.0 would be written as 3 and read back as an integer, which
    // Json::Value does not count as equal.
    v["x"]["z"] = 3.5;
    v["list"].append(-1);
    Json::Value back;
    ASSERT_TRUE(parseJsonText(compactJsonText(v), back));
    EXPECT_EQ(back, v);
}

} // namespace
