/*
 * Checks how messages from the page are read and how text is escaped for JSON. Each reading test
 * runs a table of raw messages through one function, and the message itself is printed when a row
 * fails. The rows pin a text scan and not a JSON parser, so broken input has a defined result too.
 */
#include "saver/view/PageMessages.h"

#include <gtest/gtest.h>

namespace {

struct ExitCase {
    const char *json;
    bool exit;
};

TEST(PageMessagesTest, ExitTestFollowsTheTextRules)
{
    // Blanks around the colon do not matter, but the value must be exactly `exit`: capitals, a
    // leading blank or a further character make it something else.
    const ExitCase cases[] = {
        {R"({"type":"exit"})", true},
        {R"({"type": "exit"})", true},
        {R"({"type" : "exit","x":1})", true},
        {R"({"type":"exit2"})", false},
        {R"({"kind":"exit"})", false},
        {R"({"type":"Exit"})", false},
        {R"({"type":" exit"})", false},
        {R"({"a":1,"type":"exit"})", true},
        {R"("exit")", false},
        {"{\"type\"", false},
        {"exit!", false}, // five characters or fewer is never an exit
        {R"({"type":1,"b":"exit"})", false}, // the first quoted text after the colon is ","
        {R"({"type":"exit)", false},
    };
    for (const ExitCase &c : cases) {
        EXPECT_EQ(vx::IsExitMessage(QString::fromUtf8(c.json)), c.exit) << c.json;
    }
}

struct TypeCase {
    const char *json;
    bool found;
    const char *type;
};

TEST(PageMessagesTest, TypeReaderDecodesStringsAndTrimsRawValues)
{
    // Quoted values are decoded and keep their blanks; an unknown escape such as `\x` just loses
    // its backslash. Raw values are trimmed and end at a comma or the first closing bracket, so
    // `[1]]` gives `[1`.
    const TypeCase cases[] = {
        {R"({"type":"ready"})", true, "ready"},
        {"{\"type\" \t\r\n: \n \"close\"}", true, "close"},
        {R"({"type":ready})", true, "ready"},
        {R"({"type":ready  ,"x":1})", true, "ready"},
        {R"({"type":"ready "})", true, "ready "},
        {R"({"type":"a\"b\/c\\d\n"})", true, "a\"b/c\\d\n"},
        {R"({"type":"\u0041\u00e9\x"})", true, "A\xC3\xA9x"},
        {R"({"type":"open)", false, ""},
        {R"({"type" "x"})", false, ""},
        {R"({"kind":"ready"})", false, ""},
        {R"(["type":[1]])", true, "[1"},
    };
    for (const TypeCase &c : cases) {
        QString type;
        EXPECT_EQ(vx::ReadMessageType(QString::fromUtf8(c.json), type), c.found) << c.json;
        if (c.found) {
            EXPECT_EQ(type, QString::fromUtf8(c.type)) << c.json;
        }
    }
}

TEST(PageMessagesTest, JsonEscapeEscapesQuotesBackslashesAndControls)
{
    EXPECT_EQ(vx::JsonEscape(QStringLiteral("a\"b\\c\td\ne\rf")), QStringLiteral("a\\\"b\\\\c\\td\\ne\\rf"));
    EXPECT_EQ(vx::JsonEscape(QString(QChar(0x01)) + QChar(0x1F)), QStringLiteral("\\u0001\\u001F"));
    EXPECT_EQ(vx::JsonEscape(QStringLiteral("路径/x é")), QStringLiteral("路径/x é"));
}

} // namespace
