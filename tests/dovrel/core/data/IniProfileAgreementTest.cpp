#include "dovrel/core/data/SettingsFileFormat.h"
#include "shared/ini/IniProfile.h"
#include "shared/ini/IniSyntax.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <string>

// The updater reads and edits the desktop program's settings file without
// Qt (shared/ini/IniProfile.h). Measured here against the desktop's own
// reader: the updater's text of every "update" key is the desktop's, and
// after the updater's write the desktop reads every key it had, and the new
// one, and sets nothing aside.

namespace {

using Map = QSettings::SettingsMap;

std::string nuls(int n)
{
    return std::string(std::size_t(n), '\0');
}

const char *const kKeys[] = {"update/channel", "update/cid", "update/skipped-version", "update/auto-check",
                             "update/last_check", "update/%", "update/a b"};

struct Row {
    const char *name;
    std::string text;
};

const Row kRows[] = {
    {"plain", "[settings]\ndisplay_lan=2\n[update]\nchannel=beta\ncid=9\n"},
    {"a NUL tail after the last key", "[update]\nchannel=beta\ncid=9" + nuls(32)},
    {"a NUL tail after a line break", "[update]\nauto-check=true\n" + nuls(16) + "\r\n" + nuls(3)},
    {"auto-check and NULs last", "[settings]\nx=1\n[update]\nauto-check=true" + nuls(64)},
    {"a byte-order mark", "\xEF\xBB\xBF[update]\nchannel=\xE4\xB8\xAD\ncid=\"\xC3\xA4\"\n"},
    {"a byte-order mark before a key", "\xEF\xBB\xBFk=1\n[update]\ncid=2\n"},
    {"CR LF", "[a]\r\nx=1\r\n\r\n[update]\r\nchannel = \"beta\" \r\ncid=7\r\n"},
    {"CR only", "[update]\rchannel=beta\rcid=3\r"},
    {"LF CR after a backslash", "[update]\nchannel=be\\\n\rta\ncid=4\n"},
    {"quotes", "[update]\nchannel=\"a;b\" ; note\ncid=\"x\" y  \nskipped-version=\" 1.0 \"\n"},
    {"escapes", "[update]\nchannel=\\x41\\101\\t\\\"\\q|\ncid=a\\\nb\nlast_check=\\xffff1\n"},
    {"%-names", "[upd%61te]\nc%69d=5\n%25=pct\na%20b=sp\nProgress 100% done=1\n[update]\nchannel%U0020=z\n"},
    {"[%General] and [General]", "[%General]\nk=1\n[General]\nroot=2\n[update]\ncid=6\n[%general]\nj=3\n"},
    {"comments", "; head\n[update]\n;cid=commented\nchannel=x ; tail\n# cid=hash\n"},
    {"a key over two sections", "[update]\ncid=1\n[other]\ncid=2\n[update]\ncid=3\nskipped-version=1.5\n"},
    {"a key named with its group", "update\\cid=8\n[update]\nchannel=c\n"},
    {"letter case", "[UPDATE]\nchannel=up\n[update]\nChannel=mixed\n"},
    {"lists and typed values",
     "[update]\nchannel=a,b\ncid=@@at\nskipped-version=@String(2.0)\nauto-check=@Invalid()\nlast_check=@Rect(1 2 3 4)\n"
     "%=@ByteArray(raw)\na b=@Size(1 2 3)\n"},
    {"an unclosed heading", "[update\ncid=1\n[update]\nchannel=x\n"},
    {"Latin-1 without a mark", "[update]\nchannel=\xE4\xF6\ncid=\"\xC3\xA4\"\n"},
    {"no update section", "[settings]\nx=1\n"},
    {"empty", ""},
    // A NUL byte inside a line (a block lost in a power cut): both read the
    // file as if that line were not there.
    {"a NUL inside a line", "[update]\nchannel=beta\ncid=9" + nuls(1) + "x\nauto-check=true\n"},
    {"a NUL inside a line carried on", "[update]\ncid=a\\\n" + nuls(2) + "junk\nb\nchannel=x" + nuls(1) + "\r\n"},
    {"NUL bytes and no line that reads as a key", nuls(1) + "\x01[update]\ncid=\x01\n" + nuls(1) + "\n"},
    // A byte-order mark that starts a run of a value's bytes is dropped (as
    // Qt's decoder drops it); one after other bytes of a run is a character.
    {"a byte-order mark after a quote or an escape",
     "\xEF\xBB\xBF[update]\nchannel=\"beta\"\xEF\xBB\xBF\ncid=\\t\xEF\xBB\xBFx\nskipped-version=\"\xEF\xBB\xBFq\"\n"},
    {"a byte-order mark after a blank",
     "\xEF\xBB\xBF[update]\nchannel=a \xEF\xBB\xBF" "b,c\ncid=a \xEF\xBB\xBF" "b\nauto-check= \xEF\xBB\xBF" "t\n"},
    // A rectangle whose edges pass 32 bits is its text to both.
    {"rectangles past 32 bits",
     "\xEF\xBB\xBF[update]\ncid=@Rect(2147483647 0 2 2)\nchannel=@Rect(-2147483648 0 -1 1)\n"
     "skipped-version=@Rect(\xE2\x88\x92" "2147483648 0 0 1)\nauto-check=@Rect( 1\t 2 x 2147483648)\n"
     "last_check=@Rect(2147483646 1 1 1)\n"},
    // A line break carried on in a heading: the blanks and line breaks
    // around the heading's name go.
    {"a line break in a heading", "[a\\\n]\nk=1\n[update\\\n]\ncid=2\n[ update\r\n\"]\"\nchannel=3\n"},
    // Bytes as text end at their first NUL byte.
    {"bytes with a NUL byte", "[update]\ncid=@ByteArray(e\\0\\x5)\nchannel=@ByteArray(\\0)\n"},
    // A byte-order mark that starts a text is a character to both.
    {"a mark that starts a text", "\xEF\xBB\xBF[update]\ncid=\\x\xEF\xBB\xBF" "7\nchannel=\\xfeff\n"},
    // Declared (IniText.h): the last line wins, where Qt takes the heading
    // whose name sorts last.
    {"one key under two headings", "[update]\ncid=1\n[General]\nupdate\\cid=2\n"},
};

TEST(IniProfileAgreementTest, TheUpdaterReadsEveryUpdateKeyAsTheDesktop)
{
    for (const Row &row : kRows) {
        SCOPED_TRACE(row.name);
        Map desk;
        if (!readSettingsText(QByteArray::fromStdString(row.text), desk)) {
            desk.clear(); // no settings text at all: the desktop reads nothing of it
        }
        for (const char *key : kKeys) {
            SCOPED_TRACE(key);
            std::string value;
            const ini::Lookup found = ini::findText(row.text, key, value);
            const QString deskKey = QString::fromUtf8(key);
            if (!desk.contains(deskKey)) {
                EXPECT_EQ(found, ini::Lookup::Missing);
                continue;
            }
            ASSERT_EQ(found, ini::Lookup::Text);
            EXPECT_EQ(value, desk.value(deskKey).toString().toStdString());
        }
    }
}

TEST(IniProfileAgreementTest, TheDesktopReadsEveryKeyAfterTheUpdatersWrite)
{
    for (const Row &row : kRows) {
        SCOPED_TRACE(row.name);
        Map before;
        std::string written;
        if (!readSettingsText(QByteArray::fromStdString(row.text), before)) {
            // No settings text at all: the desktop sets it aside at its next
            // start; the updater leaves it as it is.
            EXPECT_FALSE(ini::setText(row.text, "update", "skipped-version", "1.7.0", written));
            continue;
        }
        ASSERT_TRUE(ini::setText(row.text, "update", "skipped-version", "1.7.0", written));
        // A NUL tail goes; a line with a NUL byte inside stays as it was (the
        // desktop keeps such a file aside when it mends it).
        const char *body = ini::endBeforeNulTail(row.text.data(), row.text.data() + row.text.size());
        EXPECT_EQ(std::count(written.begin(), written.end(), '\0'), std::count(row.text.data(), body, '\0'));
        Map after;
        ASSERT_TRUE(readSettingsText(QByteArray::fromStdString(written), after)) << written;
        before.insert(QStringLiteral("update/skipped-version"), QStringLiteral("1.7.0"));
        EXPECT_EQ(after.keys(), before.keys()) << written;
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            EXPECT_EQ(after.value(it.key()), it.value()) << it.key().toStdString();
            EXPECT_EQ(after.value(it.key()).userType(), it.value().userType()) << it.key().toStdString();
        }
        // A second write reads back as well: the edit is in place.
        std::string again;
        ASSERT_TRUE(ini::setText(written, "update", "skipped-version", "", again));
        Map cleared;
        ASSERT_TRUE(readSettingsText(QByteArray::fromStdString(again), cleared));
        EXPECT_EQ(cleared.value(QStringLiteral("update/skipped-version")), QVariant(QString()));
        EXPECT_EQ(cleared.size(), after.size());
    }
}

} // namespace
