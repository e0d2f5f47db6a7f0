#include "dovrel/core/data/IniText.h"
#include "dovrel/core/data/SettingsFileFormat.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDateTime>
#include <QDebug>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>

#include <string>

// Qt's own QSettings::IniFormat is the measure: what it writes for a map is
// what IniText writes, byte for byte, and what it reads from a text (with
// comments, lines that are no keys, a byte-order mark, CR LF, escapes) is
// what IniText reads.

namespace {

using Map = QSettings::SettingsMap;

// Two maps are the same when they hold the same keys with values of the same
// type and value (QVariant's own == would take the text "1" for the number 1).
std::string differences(const Map &expected, const Map &actual)
{
    std::string out;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const QString key = it.key();
        if (!actual.contains(key)) {
            out += "missing " + key.toStdString() + "\n";
            continue;
        }
        const QVariant &a = actual.value(key);
        if (a.userType() != it.value().userType() || a != it.value()) {
            QString e;
            QString b;
            QDebug(&e) << it.value();
            QDebug(&b) << a;
            out += key.toStdString() + ": expected " + e.toStdString() + " got " + b.toStdString() + "\n";
        }
    }
    for (auto it = actual.cbegin(); it != actual.cend(); ++it) {
        if (!expected.contains(it.key())) {
            out += "extra " + it.key().toStdString() + "\n";
        }
    }
    return out;
}

class IniTextTest : public dvtest::TempEnvTest {
protected:
    // A file of its own for each use: Qt keeps what it read of a path.
    QString freshFile()
    {
        return QString::fromStdString(env().path("ini/" + std::to_string(++files_) + ".ini"));
    }

    // The text that Qt's INI code writes for the map.
    QByteArray qtWrites(const Map &map)
    {
        const QString file = freshFile();
        {
            QSettings ini(file, QSettings::IniFormat);
            for (auto it = map.cbegin(); it != map.cend(); ++it) {
                ini.setValue(it.key(), it.value());
            }
            ini.sync();
            EXPECT_EQ(ini.status(), QSettings::NoError);
        }
        return QByteArray::fromStdString(dvtest::readFile(file.toStdString()));
    }

    // What Qt's INI code reads from the text.
    Map qtReads(const QByteArray &text)
    {
        const QString file = freshFile();
        EXPECT_TRUE(dvtest::writeFile(file.toStdString(), text.toStdString()));
        QSettings ini(file, QSettings::IniFormat);
        Map map;
        for (const QString &key : ini.allKeys()) {
            map.insert(key, ini.value(key));
        }
        return map;
    }

    int files_ = 0;
};

QString withNul()
{
    QString s = QStringLiteral("before");
    s += QChar(0);
    s += QStringLiteral("after");
    return s;
}

TEST_F(IniTextTest, WritesWhatQtWritesAndEachReadsTheOther)
{
    QByteArray allBytes;
    for (int i = 0; i < 256; ++i) {
        allBytes += char(i);
    }
    const struct {
        const char *name;
        Map map;
    } rows[] = {
        {"empty", {}},
        {"keys without a group", {{"root", 1}, {"zeta", "z"}}},
        {"plain texts",
         {{"s/plain", "plain"},
          {"s/empty", ""},
          {"s/lead", " leading space"},
          {"s/trail", "trailing "},
          {"s/comma", "a,b"},
          {"s/semicolon", "semi;colon"},
          {"s/equals", "eq=sign"},
          {"s/quote", "quote\" and back\\slash"},
          {"s/controls", "tab\tnew\nline\rbell\a\x01x"},
          {"s/hexlike", "\\x41 literal"}}},
        {"non-ASCII texts and keys",
         {{QStringLiteral("中文组/键 名"), QStringLiteral("值 ü1 é")},
          {"s/emoji", QStringLiteral("smile 😀 end")},
          {QStringLiteral("s/grüße"), QStringLiteral("ä")},
          {"s/ff", QStringLiteral("\u00ff\u0100a")}}},
        {"texts that look typed",
         {{"t/at", "@at start"},
          {"t/atat", "@@double"},
          {"t/nul", withNul()},
          {"t/rectText", "@Rect(1 2 3 4)"},
          {"t/invalidText", "@Invalid()"}}},
        {"numbers and switches",
         {{"n/int", 42},
          {"n/negative", -7},
          {"n/long", qlonglong(1) << 40},
          {"n/uint", 4000000000u},
          {"n/true", true},
          {"n/false", false},
          {"n/double", 0.1},
          {"n/huge", 1e300}}},
        {"geometry",
         {{"g/rect", QRect(1, -2, 300, 400)},
          {"g/nullRect", QRect()},
          {"g/size", QSize(5, 6)},
          {"g/point", QPoint(-1, 2)}}},
        {"bytes and variants",
         {{"b/bytes", QByteArray("plain bytes")},
          {"b/all", allBytes},
          {"b/empty", QByteArray()},
          {"v/color", QColor(10, 20, 30, 40)},
          {"v/time", QDateTime(QDate(2026, 12, 15), QTime(10, 20, 30), Qt::UTC)},
          {"v/map", QVariantMap{{"a", 1}, {"b", "two"}}},
          {"v/invalid", QVariant()},
          {"v/float", QVariant(1.5f)}}},
        {"lists",
         {{"l/none", QStringList()},
          {"l/one", QStringList{"one"}},
          {"l/some", QStringList{"a", "b,c", " s ", "", "q\"uote"}},
          {"l/at", QStringList{"@x", "y"}},
          {"l/mixed", QVariantList{1, "a", QRect(1, 2, 3, 4)}},
          {"l/emptyVariants", QVariantList()},
          {"l/oneVariant", QVariantList{7}}}},
        {"keys with slashes, spaces and signs",
         {{"a/b/c", 1},
          {"with space/key x", "v"},
          {"percent%/x%y", "p"},
          {"dots.and-dash_/k.-_", "d"},
          {"UPPER/Mixed", "m"},
          {"general/create-desktop-icon", false},
          {"GENERAL/x", 1}}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QByteArray qtText = qtWrites(row.map);
        EXPECT_EQ(IniText::write(row.map), qtText);
        const Map qtRead = qtReads(qtText);
        EXPECT_EQ(differences(qtRead, IniText::read(qtText)), "") << qtText.toStdString();
        EXPECT_EQ(differences(qtRead, qtReads(IniText::write(row.map))), "");
    }
}

TEST_F(IniTextTest, ReadsEveryTextAsQtReadsIt)
{
    const struct {
        const char *name;
        const char *text;
    } rows[] = {
        {"empty", ""},
        {"comments only", "; one\n;two\n   ; three\n"},
        {"comment lines", "; note\n[a]\nx=1\n; another\ny=2\n"},
        {"a hash line", "[settings]\ndisplay_lan=2\n# x\n[desk]\nicon-size=96\n"},
        {"a hash key", "[a]\n# b=1\n#c=2\n"},
        {"a stray word", "[a]\nx=1\nstray\ny=2\nstray at the end"},
        {"byte-order mark before a heading", "\xEF\xBB\xBF[a]\nx=\xC3\xA4\n"},
        {"byte-order mark before a key", "\xEF\xBB\xBFk=1\n[a]\nx=\"\xE4\xB8\xAD\"\n"},
        {"raw UTF-8 without a mark", "[a]\nx=\xC3\xA4\n[\xC3\xA4]\n\xC3\xA4=1\n"},
        {"CR LF", "[a]\r\nx=1\r\ny = \"q\" \r\n\r\n[b]\r\nz=2"},
        {"CR only", "[a]\rx=1\ry=2\r"},
        {"[%General] twice", "[%General]\nx=1\ny=2\n\n[%General]\nx=3\n"},
        {"[General] and [general]", "[General]\nk=v\n[general]\nk2=v2\n[%GENERAL]\nk3=v3\n"},
        {"continued line", "[a]\nx=one\\\ntwo\ny=three\\\r\nfour\n"},
        {"quoted line end", "[a]\nx=\"line1\nline2\"\ny=2\n"},
        {"comment after a value", "[a]\nx=1 ; note\ny=\"a;b\" ; note\nz=a;b\n"},
        {"unclosed heading", "[a\nx=1\n[b] tail\ny=2\n"},
        {"escapes",
         "[a]\nx=\\x4e2d\\101\\q\\t|\ny=\\u\nz=\\0\\x\nw=\\\"\\'\\?\\\\\nv=\\xffff1\nu=tail\\"},
        {"escaped keys", "[a%20b]\nk%2Fx=1\nk\\y=2\n%U4E2D=3\n%zz=4\n%=5\nk%4=6\n%U12=7\n"},
        {"keys twice", "[a]\nx=1\n[b]\ny=1\n[a]\nx=2\n"},
        {"typed values",
         "[a]\nl=a, b ,\"c, d\"\ne=@Invalid()\nr=@Rect(1 2 3 4)\ns=@Size(1 2)\np=@Point(3 4)\nbad=@Rect(1 2)\n"
         "at=@@x\nba=@ByteArray(\\x1\\xff)\nlist=@Rect(1 2 3 4), x\nlatlist=@@a, b\nopen=@Rect(1 2\n"},
        {"empty values and spaces", "[a]\nx=\ny =  \t\nz= \" \" \nq=\"\"\nw= a  b  \n"},
        {"tabs and blank lines", "\n\n\t[a]\t\n\tx\t=\t1\t\n\n"},
        {"more equals", "[a]\nk==v\nm= a = b\n\"q=r\"=s\n"},
        {"heading with spaces", "[ spaced ]\nx=1\n"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QByteArray text(row.text);
        EXPECT_EQ(differences(qtReads(text), IniText::read(text)), "") << row.text;
    }
}

// The settings file's own choice for the group "general": every "[%general]"
// heading, whatever its case, is that group, and the group is written under
// a heading that Qt reads back under the same name.
TEST_F(IniTextTest, TheGeneralGroupKeepsItsName)
{
    Map read;
    ASSERT_TRUE(readSettingsText("[%General]\nx=1\ny=2\n[%GENERAL]\nx=3\n[%general]\nz=4\n[General]\nroot=5\n", read));
    EXPECT_EQ(differences(Map{{"general/x", "3"}, {"general/y", "2"}, {"general/z", "4"}, {"root", "5"}}, read), "");

    const Map map{{"general/create-desktop-icon", false}, {"other/k", 1}};
    const QByteArray text = writeSettingsText(map);
    EXPECT_EQ(text, QByteArray("[%general]\ncreate-desktop-icon=false\n\n[other]\nk=1\n"));
    EXPECT_EQ(differences(Map{{"general/create-desktop-icon", "false"}, {"other/k", "1"}}, qtReads(text)), "");
}

// Only a text that is no settings text at all is refused; whatever else it
// holds, the keys it has are read.
TEST_F(IniTextTest, OnlyNoTextAtAllIsRefused)
{
    const struct {
        const char *name;
        QByteArray text;
        bool readable;
    } rows[] = {
        {"a note", "[a]\nx=1\n# my note\n", true},
        {"a byte-order mark", "\xEF\xBB\xBF[a]\nx=1\n", true},
        {"a stray heading", "[a\nx=1\n", true},
        {"a NUL byte", QByteArray("[a]\nx=1\n\0\n", 11), false},
        {"too large", QByteArray("[a]\nx=1\n") + QByteArray(int(kSettingsFileMaxBytes), ' '), false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Map map;
        EXPECT_EQ(readSettingsText(row.text, map), row.readable);
        if (row.readable) {
            EXPECT_EQ(map.value("a/x"), QVariant("1"));
        }
    }
}

} // namespace
