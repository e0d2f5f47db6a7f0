/*
 * Checks the text helpers that split lists, read rectangles and points, range-check stored
 * rectangles and give the current time. The parsers report success and write through an output
 * argument, so the tests fill that argument with a marker first and expect it unchanged after a
 * refusal. Most rectangle cases sit on either side of a 32-bit limit or of the stored extent.
 */
#include "dovrel/core/base/TextUtil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <regex>

TEST(SplitTrimmed, TrimsAndDropsEmptyPieces)
{
    std::vector<std::string> parts = {"stale"};
    // Cutting at commas and semicolons gives a, b, an empty piece, c and another empty piece.
    // Three remain after trimming, and the old "stale" entry is gone.
    EXPECT_EQ(splitTrimmed(" a ,\t b\r\n;; c ,", ",;", parts), 3);
    EXPECT_EQ(parts, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(splitTrimmed("", ",", parts), 0);
    EXPECT_TRUE(parts.empty());
    EXPECT_EQ(splitTrimmed(" \v\f ", ",", parts), 0);
    // The space is not among the separators here, so it stays inside the piece.
    EXPECT_EQ(splitTrimmed("x y", ",", parts), 1);
    EXPECT_EQ(parts[0], "x y");
}

TEST(ParseRectText, AcceptAndRefuseTable)
{
    struct Case {
        const char *text;
        bool ok;
        QRect rect;
    };
    // Both the four numbers and the sums of start and size must fit 32 bits. A left of 2147483646
    // with width 1 sums to 2147483647 and passes, while 2147483647 with width 1 goes one past the
    // limit and is refused.
    const Case cases[] = {
        {"1,2,3,4", true, QRect(1, 2, 3, 4)},
        {"  10 , -20 ,\t300 , 400 ", true, QRect(10, -20, 300, 400)},
        {"1,,2,3,4", true, QRect(1, 2, 3, 4)},          // empty field dropped before counting
        {"+5,6,7,8", true, QRect(5, 6, 7, 8)},
        {"-2147483648,0,2147483647,1", true, QRect(-2147483647 - 1, 0, 2147483647, 1)},
        {"1,2,3", false, {}},
        {"1,2,3,4,5", false, {}},
        {"1.5,2,3,4", false, {}},
        {"1,2,3,2147483648", false, {}},
        {"-2147483649,2,3,4", false, {}},
        {"1,2,3,4x", false, {}},
        {"0x10,2,3,4", false, {}},
        {"a,b,c,d", false, {}},
        {"", false, {}},
        {"1 2,3,4,5", false, {}},
        // The far edges must fit too: a rectangle past them is no rectangle.
        {"2147483646,0,1,1", true, QRect(2147483646, 0, 1, 1)},
        // left + width passes 32 bits on the way to the right edge.
        {"2147483647,0,1,1", false, {}},
        {"2147483647,0,100,100", false, {}},
        {"0,2147483647,1,2", false, {}},
        {"-2147483648,0,-1,1", false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        QRect out(99, 99, 99, 99);
        EXPECT_EQ(parseRectText(c.text, out), c.ok);
        EXPECT_EQ(out, c.ok ? c.rect : QRect(99, 99, 99, 99));
    }
}

TEST(ParseRectText, ZeroWidthGivesAnEmptyRectEndingLeftOfItsStart)
{
    QRect out;
    ASSERT_TRUE(parseRectText("10,20,0,5", out));
    EXPECT_TRUE(out.isEmpty());
    EXPECT_EQ(out.left(), 10);
    // QRect's right edge is left + width - 1, so 10 + 0 - 1 gives 9. The bottom is 20 + 5 - 1, or
    // 24.
    EXPECT_EQ(out.right(), 9);
    EXPECT_EQ(out.bottom(), 24);
}

TEST(StoredRect, KeepsOnlyRectanglesWithinTheStoredExtent)
{
    // The limit itself is accepted and one past it refused. Positions may be negative down to the
    // same distance, but sizes may not be negative.
    const long long big = kMaxStoredRectExtent;
    const struct {
        // Wide types let a value reach the check uncut: 4294967396 is 2^32 + 100 and would pass as
        // 100 if narrowed first.
        long long x, y, w, h;
        bool ok;
    } cases[] = {
        {10, -20, 300, 400, true},
        {0, 0, 0, 0, true}, // the null rectangle a store writes for "no place"
        {-big, big, big, big, true},
        {-big - 1, 0, 1, 1, false},
        {0, big + 1, 1, 1, false},
        {0, 0, big + 1, 1, false},
        {0, 0, 1, -1, false},
        {2147483647, 0, 100, 100, false},
        {0, 0, 4294967396LL, 1, false}, // what a 32-bit read would cut to 100
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << "," << c.w << "," << c.h);
        QRect out(7, 7, 7, 7);
        EXPECT_EQ(storedRect(c.x, c.y, c.w, c.h, out), c.ok);
        // The casts to int are evaluated only for accepted cases, whose values lie within the
        // extent.
        EXPECT_EQ(out, c.ok ? QRect(int(c.x), int(c.y), int(c.w), int(c.h)) : QRect(7, 7, 7, 7));
    }
}

TEST(ParsePointText, TwoNumbersOnly)
{
    QPoint p(7, 7);
    EXPECT_TRUE(parsePointText(" -3 , 4 ", p));
    EXPECT_EQ(p, QPoint(-3, 4));
    EXPECT_FALSE(parsePointText("1,2,3", p));
    EXPECT_FALSE(parsePointText("1", p));
    // Still the point from the accepted text: neither three numbers nor one number changed it.
    EXPECT_EQ(p, QPoint(-3, 4));
}

// Whole seconds of the system clock. Not std::time: it reads a coarser clock that
// still shows the previous second for a few milliseconds after a second begins.
static std::int64_t systemSeconds()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::int64_t(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

TEST(CurrentTimeText, GivesEpochSecondsAndLocalText)
{
    // Readings taken before and after bracket the result, so the test holds even when a second
    // begins in between.
    const std::int64_t before = systemSeconds();
    std::int64_t seconds = 0;
    std::string text;
    currentTimeText(&seconds, &text);
    const std::int64_t after = systemSeconds();
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, after);
    EXPECT_TRUE(std::regex_match(text, std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})"))) << text;
    const std::time_t t = std::time_t(seconds);
    std::tm local {};
    localtime_r(&t, &local);
    // tm_year counts from 1900. Comparing the year alone leaves the other fields to the pattern
    // above, which checks their shape.
    EXPECT_EQ(std::stoi(text.substr(0, 4)), local.tm_year + 1900);
    currentTimeText(nullptr, nullptr); // both outputs optional
}
