#include "shared/ini/IniProfile.h"
#include "shared/ini/IniSyntax.h"

#include <gtest/gtest.h>

#include <string>

// One key of the settings text read and set without Qt. Whether these reads
// agree with the desktop program's is measured in the desktop's tests
// (IniProfileAgreementTest); these show the edits themselves.

namespace {

std::string nuls(std::size_t n)
{
    return std::string(n, '\0');
}

std::string textOf(const std::string &text, const std::string &key)
{
    std::string value;
    return ini::findText(text, key, value) == ini::Lookup::Text ? value : "<none>";
}

TEST(IniProfileTest, ReadsTheTextOfAKey)
{
    const struct {
        const char *name;
        std::string text;
        const char *key;
        const char *value; // "<none>": no text
    } rows[] = {
        {"plain", "[update]\nchannel=beta\n", "update/channel", "beta"},
        {"a NUL tail", "[update]\nchannel=beta\ncid=9" + nuls(32), "update/cid", "9"},
        {"a NUL tail after a break", "[update]\r\ncid=9\r\n" + nuls(3) + "\r\n", "update/cid", "9"},
        {"quoted and escaped", "[update]\nchannel = \" be,ta \" ; note\ncid=a\\x41\\\"\n", "update/channel", " be,ta "},
        {"escapes", "[update]\ncid=a\\x41\\\"\\u\n", "update/cid", "aA\""},
        {"letter case counts", "[UPDATE]\nchannel=x\n[update]\nChannel=y\n", "update/channel", "<none>"},
        {"the last line wins", "[update]\ncid=1\n[other]\ncid=2\n[update]\ncid=3\n", "update/cid", "3"},
        {"a key with its group in its name", "update\\cid=7\n", "update/cid", "7"},
        {"%-names", "[upd%61te]\nc%69d=8\n", "update/cid", "8"},
        {"the %General heading", "[%General]\nk=1\n", "general/k", "1"},
        {"a byte-order mark", "\xEF\xBB\xBF[update]\ncid=\xC3\xA4\n", "update/cid", "\xC3\xA4"},
        {"Latin-1 without a mark", "[update]\ncid=\xE4\n", "update/cid", "\xC3\xA4"},
        {"a list has no text", "[update]\ncid=a,b\n", "update/cid", ""},
        {"@@ and @String", "[update]\ncid=@@x\nchannel=@String(y)\n", "update/cid", "@x"},
        {"a streamed value is no text", "[update]\ncid=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)\n", "update/cid", "<none>"},
        {"a comment", "[update]\n;cid=1\n", "update/cid", "<none>"},
        {"CR line ends", "[update]\rcid=5\r", "update/cid", "5"},
        {"a NUL inside the key's line", "[update]\ncid=9" + nuls(1) + "x\n", "update/cid", "<none>"},
        {"a NUL inside another line", "[update]\ncid=9\nx=" + nuls(1) + "\ny=1", "update/cid", "9"},
        {"a NUL inside a line carried on", "[update]\ncid=a\\\n" + nuls(1) + "\nb\n", "update/cid", "ab"},
        {"NUL bytes and no line that reads as a key", "[update]\ncid=\x01\n" + nuls(1) + "\nnote", "update/cid",
         "<none>"},
        {"a mark after a quote", "\xEF\xBB\xBF[update]\ncid=\"a\"\xEF\xBB\xBF\n", "update/cid", "a"},
        {"a mark after an escape", "\xEF\xBB\xBF[update]\ncid=\\x41\xEF\xBB\xBF" "b\n", "update/cid", "Ab"},
        {"a mark inside a run", "\xEF\xBB\xBF[update]\ncid=a \xEF\xBB\xBF" "b\n", "update/cid",
         "a \xEF\xBB\xBF" "b"},
        {"a mark without a mark at the start", "[update]\ncid=\"a\"\xEF\xBB\xBF\n", "update/cid",
         "a\xC3\xAF\xC2\xBB\xC2\xBF"},
        {"a rectangle is no text", "[update]\ncid=@Rect(1 2 3 4)\n", "update/cid", ""},
        {"a rectangle past 32 bits is its text", "[update]\ncid=@Rect(2147483647 0 2 2)\n", "update/cid",
         "@Rect(2147483647 0 2 2)"},
        {"a line break after a heading's name", "[update\\\n]\ncid=3\n", "update//cid", "3"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(textOf(row.text, row.key), row.value);
    }
}

TEST(IniProfileTest, SetsAKeyInPlaceAndKeepsEveryOtherByte)
{
    const std::string before = "; written by the desktop program\n"
                               "[settings]\n"
                               "quit_confirm=true\n"
                               "\n"
                               "[update]\n"
                               "last_check=1700000000\n"
                               "# note\n"
                               "skipped-version = 1.2 ; chosen\n"
                               "channel=beta\n"
                               "\n"
                               "[box]\n"
                               "border=2";
    std::string out;
    ASSERT_TRUE(ini::setText(before, "update", "skipped-version", "1.6.0.0", out));
    std::string expected = before;
    expected.replace(expected.find("1.2 "), 4, "1.6.0.0");
    EXPECT_EQ(out, expected);

    ASSERT_TRUE(ini::setText(before, "update", "cid", "x", out));
    expected = before;
    expected.insert(expected.find("\n\n[box]") + 1, "cid=x\n");
    EXPECT_EQ(out, expected);

    ASSERT_TRUE(ini::setText("[a]\r\nk=v\r\n", "update", "skipped-version", "2", out));
    EXPECT_EQ(out, "[a]\r\nk=v\r\n\r\n[update]\r\nskipped-version=2\r\n");
    ASSERT_TRUE(ini::setText("", "update", "skipped-version", "2", out));
    EXPECT_EQ(out, "[update]\nskipped-version=2\n");
    ASSERT_TRUE(ini::setText("[update]", "update", "skipped-version", "2", out));
    EXPECT_EQ(out, "[update]\nskipped-version=2\n");
    ASSERT_TRUE(ini::setText("\xEF\xBB\xBF[update]\nskipped-version=1\n", "update", "skipped-version", "2", out));
    EXPECT_EQ(out, "\xEF\xBB\xBF[update]\nskipped-version=2\n");
    // Texts that would read otherwise are written so that they read back.
    ASSERT_TRUE(ini::setText("[update]\n", "update", "skipped-version", "@a, b;c", out));
    EXPECT_EQ(out, "[update]\nskipped-version=\"@@a, b;c\"\n");
    EXPECT_EQ(textOf(out, "update/skipped-version"), "@a, b;c");
}

// A run of NUL bytes at the end (a write cut short) goes with the edit: the
// new line never lands after it.
TEST(IniProfileTest, AnEditDropsTheNulTail)
{
    const std::string before = "[update]\nauto-check=true" + nuls(40);
    std::string out;
    ASSERT_TRUE(ini::setText(before, "update", "skipped-version", "1.7.0", out));
    EXPECT_EQ(out, "[update]\nauto-check=true\nskipped-version=1.7.0\n");

    ASSERT_TRUE(ini::setText("[update]\nskipped-version=1\n" + nuls(8) + "\n", "update", "skipped-version", "2", out));
    EXPECT_EQ(out, "[update]\nskipped-version=2\n");
    EXPECT_EQ(out.find('\0'), std::string::npos);
}

// An edit that would change another key's value, or not read back, is refused.
TEST(IniProfileTest, RefusesAnEditThatWouldNotReadBack)
{
    const std::string texts[] = {
        "[a]\nk=\"open quote",
        "[a]\nk=continued\\",
        "[update\\x]\nk=1\n",
        // The break that takes the place of a NUL tail would carry the open quote on.
        "[a]\nk=\"open quote" + nuls(3),
    };
    for (const std::string &text : texts) {
        SCOPED_TRACE(text);
        std::string out = "untouched";
        const bool written = ini::setText(text, "update", "skipped-version", "2", out);
        if (written) {
            EXPECT_EQ(textOf(out, "update/skipped-version"), "2");
            EXPECT_EQ(textOf(out, "a/k"), textOf(text, "a/k"));
        } else {
            EXPECT_EQ(out, "untouched");
        }
    }
    std::string out = "untouched";
    EXPECT_FALSE(ini::setText("[a]\nk=\"open quote", "update", "skipped-version", "2", out));
    EXPECT_EQ(out, "untouched");
    // The key is replaced where it is, but the break that would take the
    // place of the NUL tail carries the quote at the end over a line more.
    EXPECT_FALSE(ini::setText("[update]\r\nskipped-version=1\r\nk=\"open" + nuls(3), "update", "skipped-version", "2", out));
    EXPECT_EQ(out, "untouched");
}

// Where the line after the group's last entry would be carried on from the
// line before it, the key goes into a section of its own at the end.
TEST(IniProfileTest, AnEditCarriedOnGoesIntoASectionAtTheEnd)
{
    for (const std::string &text : {std::string("[update]\nk=v\\\n"),
                                     "[update]\nk=v\\\n" + nuls(1) + "]\nx" + nuls(2) + "y\n",
                                     std::string("[update]\nskipped-version=1\nk=v\\")}) {
        SCOPED_TRACE(text);
        std::string out;
        ASSERT_TRUE(ini::setText(text, "update", "skipped-version", "2", out));
        EXPECT_EQ(textOf(out, "update/skipped-version"), "2");
        EXPECT_EQ(textOf(out, "update/k"), textOf(text, "update/k"));
    }
    // A value carried on to the end of what can be read takes the new
    // section's empty line into its bytes but reads as before.
    const std::string carried = "[a]\r\nk=v\\\n" + nuls(1) + "x\n";
    std::string out;
    ASSERT_TRUE(ini::setText(carried, "update", "skipped-version", "2", out));
    EXPECT_EQ(textOf(out, "update/skipped-version"), "2");
    EXPECT_EQ(textOf(out, "a/k"), "v");
}

// The "%" of a name: the two (after "U" four) characters after it read as a
// hexadecimal number with blanks, a sign and "0x" allowed.
TEST(IniSyntaxTest, PercentNames)
{
    const struct {
        const char *text;
        std::u16string name;
    } rows[] = {
        {"Progress 100% done", u"Progress 100\x0done"},
        {"a%+1", u"a\x01"},
        {"a%-1", u"a\xffff"},
        {"b%0x41", u"b%0x41"},
        {"c% 4", u"c\x04"},
        {"d%41", u"dA"},
        {"e%4", u"e%4"},
        {"f%U00e9", u"f\xe9"},
        {"g%u0041", u"g%u0041"},
        {"k%U+041", u"kA"},
        {"a%U0x41", u"aA"},
        {"r%U-0x1", u"r\xffff"},
        {"h% +1z", u"h% +1z"},
        {"o%U1  z", u"o%U1  z"},
        {"p%\v4z", u"p\x04z"},
        {"a%\xA0""4z", u"a%\xA0""4z"},
        {"x\\y", u"x/y"},
    };
    for (const auto &row : rows) {
        const std::string text = row.text;
        EXPECT_EQ(ini::decodeNameUnits(text.data(), text.data() + text.size()), row.name) << row.text;
    }
}

// A line with a NUL byte inside stays in the file as it was (the desktop
// program keeps such a file aside when it mends it); the edit goes where the
// lines that can be read put it.
TEST(IniProfileTest, AnEditKeepsALineWithANulByteInside)
{
    const std::string before = "[update]\ncid=9" + nuls(1) + "x\nchannel=beta\n[box]\nb=1\n";
    std::string out;
    ASSERT_TRUE(ini::setText(before, "update", "cid", "7", out));
    EXPECT_EQ(out, "[update]\ncid=9" + nuls(1) + "x\nchannel=beta\ncid=7\n[box]\nb=1\n");
    EXPECT_EQ(textOf(out, "update/cid"), "7");

    ASSERT_TRUE(ini::setText(before, "update", "channel", "stable", out));
    EXPECT_EQ(out, "[update]\ncid=9" + nuls(1) + "x\nchannel=stable\n[box]\nb=1\n");

    // A value carried on over a line that cannot be read: the whole value is replaced.
    const std::string running = "[update]\ncid=a\\\n" + nuls(1) + "\nb\nchannel=c\n";
    ASSERT_TRUE(ini::setText(running, "update", "cid", "7", out));
    EXPECT_EQ(out, "[update]\ncid=7\nchannel=c\n");
}

} // namespace
