#include "dovrel/core/data/IniText.h"
#include "dovrel/core/data/IniValue.h"
#include "dovrel/core/data/SettingsFileFormat.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QBitArray>
#include <QColor>
#include <QDataStream>
#include <QDateTime>
#include <QDebug>
#include <QEasingCurve>
#include <QFont>
#include <QImage>
#include <QKeySequence>
#include <QLine>
#include <QLocale>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QStringList>
#include <QTimeZone>
#include <QUrl>
#include <QUuid>

#include <cstring>
#include <random>
#include <string>

// Qt's own QSettings::IniFormat is the measure: what it reads from a text
// (with comments, lines that are no keys, a byte-order mark, CR LF, escapes)
// is what IniText reads, and what IniText writes for a map Qt reads back as
// it reads its own text of that map.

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

// Every byte of a literal, NUL bytes included.
template <std::size_t N>
QByteArray bytesOf(const char (&text)[N])
{
    return QByteArray(text, int(N - 1));
}

QString withNul()
{
    QString s = QStringLiteral("before");
    s += QChar(0);
    s += QStringLiteral("after");
    return s;
}

TEST_F(IniTextTest, WritesWhatQtReadsBackAndEachReadsTheOther)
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
          {"UPPER/Mixed", "m"}}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QByteArray qtText = qtWrites(row.map);
        const QByteArray ourText = IniText::write(row.map);
        const Map qtRead = qtReads(qtText);
        EXPECT_EQ(differences(qtRead, IniText::read(qtText)), "") << qtText.toStdString();
        EXPECT_EQ(differences(qtRead, qtReads(ourText)), "") << ourText.toStdString();
        EXPECT_EQ(differences(qtRead, IniText::read(ourText)), "") << ourText.toStdString();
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
        // Headings: the name ends at the first "]", a ";" or the line's end;
        // what follows a "]" still counts for quotes and continued lines.
        {"headings without a closing bracket", "[a\nx=1\n[b\ny=2\n[c\n]\nz=3\n[d=1\nw=4\n"},
        {"headings with odd brackets", "[a]]\nx=1\n[[b]\ny=2\n[c;d]\nz=3\n[e\"f]\"]\nw=4\n[g]h=1\nv=5\n"},
        {"a heading continued", "[a] x\\\ny=1\nz=2\n[b\\\nc]\nw=3\n"},
        {"a quote after a heading", "[a]b\"\nx=1\n"},
        {"escaped heading and key names", "[a%41\\b c]\nx=1\n%U4e2d=2\n%u0041=3\n%4a=4\nk\\=x=5\n"},
        {"the general headings", "[GENERAL]\na=1\n[%GENERAL]\nb=1\n[%25General]\nc=1\n[%47eneral]\nd=1\n"
                                 "[ %General ]\ne=1\n[%General\\x]\nf=1\n[%%General]\ng=1\n[%gEneral]\ni=1\n"},
        // Lines: quotes and backslashes carry a line on; a ";" outside quotes ends it.
        {"comments that hold quotes or backslashes", "; comment \"\nx=1\n; c \\\ny=2\nz=1 ; note \"\nw=2\n"},
        {"keys over line breaks", "k\"a\nb\"=1\nm\\\nx=2\ny=3\nk;x=4\n"},
        {"backslashes before a line break", "x=a\\\\\ny=2\nz=a\\\\\\\nw=3\nv=a\\\r\r\nu=4\n"},
        {"quotes over line breaks", "x=\"a\r\nb\"\ny=\"a\rb\"\nz=2\n"},
        {"a stray open quote", "[a]\nx=1\nstray \"\ny=2\n"},
        {"an open quote to the end", "[a]\nx=\"unterminated\ny=1\n[b]\nz=1\n"},
        // Values: blanks, quotes and escapes within an item.
        {"blanks around quotes and escapes",
         "[a]\nx=a\\ b\ny=a \\ \nz=\"a\" b \"c\"\nq=a\"b\"c\nr=\"a\" \"\"\ns=a \"\"\nt=\"\" a\n"
         "u=\\\n  b\nv= \\\n b\nw=\\x41 \\x42\n"},
        {"only space and tab are blanks", "x=\va\v\ny=\fa\f\nz=\xA0""a\xA0\n\vk=1\n\f[b]\nw=1\n"},
        {"numeric escapes wrap", "x=\\12345670\\1234\ny=\\x12345\\xffff1\nz=\\x\\xg\\8\\;\\,\\e\n"},
        {"commas make lists",
         "[a]\nr=,\ns=a,\nt=,a\nu= , \nx=\\\"a\\\", b\ny=\"a,\" b, c\nz=a \"b, c\" d\nw=a\t,\tb\n"},
        {"typed values in lists", "[a]\nx=@foo, b\ny=@, b\nz=@@, b\nw=a, @@b, @Invalid()\nv=@Invalid(), @Invalid()\n"
                                  "u=a,\"@Rect(1 2 3 4)\"\nq=@String(a,b)\n"},
        {"typed values and near misses",
         "[a]\nx=@foo\ny=@\nz=@@\nw=@Rect(1 2 3 4)x\nv=@Rect( 1  2 3 4 )\nt=@Rect(a b c d)\ns=@Rect(1 2 3 4 5)\n"
         "r=@Rect(1 2 3 4))\nq=@Rect(1 2 3 )\np=@Point(1 2\\))\no=@Size(1\\x29 2)\nn=@Rect((1 2 3 4)\n"
         "m=@Size(-1 -2)\nl=@Point(01 0x2)\nk=@Point(+1 2)\nj=@Point(99999999999 1)\ni=\"@Size(1 2) \"\n"},
        {"typed bytes and texts",
         "[a]\nx=@Invalid\ny=@Invalid(x)\nz=@ByteArray(\nw=@ByteArray()\nv=@ByteArray(a)b)\nr=\"@ByteArray(a)\"\n"
         "q=@ByteArray(\\x4e2d\\x100)\np=@String(\\0\\x31)\no=@String()\n"},
        {"streamed values",
         "z=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5junk)\n"
         "w=@DateTime(\\0\\0\\0\\x10\\0\\0\\0\\0\\0\\0%\\x8ds\\0\\xa8\\x88\\x88\\x1)\n"
         "v=@Variant(\\0\\0\\0\\x10\\0\\0\\0\\0\\0\\0%\\x8ds\\0\\xa8\\x88\\x88\\x1)\n"},
        // Bytes are Latin-1, but values are UTF-8 after a byte-order mark.
        {"UTF-8 values after a mark", "\xEF\xBB\xBF[\xC3\xA4]\n\xC3\xA4=\xE4\xB8\xAD\xFF\nq=\"\xC3\xA4\"\n"},
        {"Latin-1 without a mark", "[a]\nx=\"\xC3\xA4\"\ny=@ByteArray(\xC3\xA4)\nz=a\\\xC3\xA4\nw=\\x4e2d\xC3\xA4\n"},
        {"a mark after a blank", " \xEF\xBB\xBFx=1\n"},
        // "%" and the two (after "U" four) characters after it are read as a
        // hexadecimal number, which may have blanks, a sign and "0x".
        {"percent with a sign, a blank or 0x",
         "Progress 100% done=1\na%+1=2\na%-1=3\nb%0x41=4\nc% 4=5\ne%4=7\nh%0x4=10\ni%+41=11\nj%4 =12\n"
         "k%U+041=13\nl%U 041=14\nm%4+=15\nn%U0x41=16\no%4 y=17\np%\t4=18\nq%U-fff=19\nr% +1z=20\n"
         "s%+ 1=21\nt%-0z=22\nu%U1   =23\nv%U1  z=24\nw%\v4z=25\nx%4\fz=26\ny%U-0x1=27\nz%\xA0""4=28\n"
         "[g%+1]\nk=1\n[g% 41]\nk=2\n[g%0x41]\nk=3\n"},
        {"vertical tabs and form feeds in headings",
         "[\vg1\f]\nk=1\n[ \f g2 \v ]\nk=2\n[g\v3]\nk=3\n[\vgeneral\f]\nk=4\n[\v%general\f]\nk=5\n"
         "[\v%General]\nk=6\n\v[g]\nk=7\n[g]\v\f\nk=8\nk\v=\vv\v\n"},
        {"a backslash before LF CR", "a=x\\\n\rb=2\nc=3\nd=x\\\n\r\ne=4\nf=\"x\"\\\n\r y \ng=1\n"
                                     "[h\\\n\ri]\nk=1\n"},
        {"blanks after text after a closing quote",
         "a=\"x\" y  \nb=\"x\"  y  z  \nc=\"x\"y ,z  \nd=p\"x\" y \ne=\"x\" \\t \nf=\"x\" y \"z\" \n"
         "g=x  \"y\"  z  \nh=\"\" y  \ni=\"x\", y  \nj=\"x\" \\\n y  \nk=\"x\" y \\ \nl=x\\t  \n"
         "m= \\\n  y  \nn=@@\"x\" y  \no=\"x\"\t\n"},
        // The blanks and line breaks around a heading's name go, also a
        // line break that a quote or a backslash carried on.
        {"a line break after a heading's name", "[ab\"\n]\"\nk=1\n[a\"\r\n]\"\nj=1\n[\"\n ab]\"\ni=1\n"},
        // A byte-order mark at the start of a run of a value's bytes is
        // dropped, one after other bytes of the run is a character.
        {"byte-order marks in values",
         "\xEF\xBB\xBF[u]\nk=\"q\" \xEF\xBB\xBF" "b\nj=a \xEF\xBB\xBF" "b, c\\t\xEF\xBB\xBF \xEF\xBB\xBF\n"
         "i= \xEF\xBB\xBF" "b\nh=\"a,\xEF\xBB\xBF" "b\"\ng=x,\xEF\xBB\xBF" "b\n"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QByteArray text(row.text);
        EXPECT_EQ(differences(qtReads(text), IniText::read(text)), "") << row.text;
    }
}

// A NUL byte is a character like any other to the text's reader, as it is
// to Qt's.
TEST_F(IniTextTest, ReadsNulBytesAsQtReadsThem)
{
    const QByteArray texts[] = {
        bytesOf("x=1\0\ny=a\0b\n\0\0\0"),
        bytesOf("x=\0a\0\n\0y=1\n[\0]\nz=\"\0\"\n"),
        bytesOf("[a]\nx=1\n\0\0\0\0"),
    };
    for (const QByteArray &text : texts) {
        EXPECT_EQ(differences(qtReads(text), IniText::read(text)), "") << text.toHex().toStdString();
    }
}

// The settings file's own choice for the group "general": every "[%general]"
// heading, whatever its case, is that group, and a group of that name, in
// any case, is written under a heading that Qt reads back under the same
// name (Qt's own writer puts them all under "[%General]").
TEST_F(IniTextTest, TheGeneralGroupKeepsItsName)
{
    Map read;
    ASSERT_TRUE(readSettingsText("[%General]\nx=1\ny=2\n[%GENERAL]\nx=3\n[%general]\nz=4\n[General]\nroot=5\n", read));
    EXPECT_EQ(differences(Map{{"general/x", "3"}, {"general/y", "2"}, {"general/z", "4"}, {"root", "5"}}, read), "");

    const Map map{{"general/create-desktop-icon", false}, {"other/k", 1}};
    const QByteArray text = writeSettingsText(map);
    EXPECT_EQ(text, QByteArray("[%general]\ncreate-desktop-icon=false\n\n[other]\nk=1\n"));
    EXPECT_EQ(differences(Map{{"general/create-desktop-icon", "false"}, {"other/k", "1"}}, qtReads(text)), "");

    const Map cases{{"general/create-desktop-icon", false}, {"GENERAL/x", 1}, {"General/y", "g"}, {"gEneral/z", 2}};
    const Map asText{
        {"general/create-desktop-icon", "false"}, {"GENERAL/x", "1"}, {"General/y", "g"}, {"gEneral/z", "2"}};
    EXPECT_EQ(differences(asText, qtReads(IniText::write(cases))), "") << IniText::write(cases).toStdString();
    EXPECT_EQ(differences(asText, IniText::read(IniText::write(cases))), "");
}

// Only a text that is no settings text at all is refused; whatever else it
// holds, the keys it has are read. NUL bytes after the last line (a write
// cut short, or a NUL appended) cost nothing; a line with a NUL byte inside
// the text is dropped alone; bytes with a NUL byte and no line that reads as
// a key are no text.
TEST_F(IniTextTest, OnlyNoTextAtAllIsRefused)
{
    const struct {
        const char *name;
        QByteArray text;
        bool readable;
        const char *last; // the value of "a/last" when readable
    } rows[] = {
        {"a note", "[a]\nx=1\n# my note\nlast=z\n", true, "z"},
        {"a byte-order mark", "\xEF\xBB\xBF[a]\nx=1\nlast=z\n", true, "z"},
        {"a stray heading", "[a\nx=1\nlast=z\n", true, "z"},
        {"a NUL line at the end", bytesOf("[a]\nx=1\nlast=z\n\0\n"), true, "z"},
        {"a NUL appended to the last value", bytesOf("[a]\nx=1\nlast=z\0"), true, "z"},
        {"a run of NULs at the end", QByteArray("[a]\nx=1\nlast=z") + QByteArray(65536, '\0'), true, "z"},
        {"NULs and line breaks at the end", bytesOf("[a]\r\nx=1\r\nlast=z\r\n\0\0\r\n\0 \t\0"), true, "z"},
        {"only NULs", QByteArray(4096, '\0'), true, nullptr},
        {"a NUL with text after it", bytesOf("[a]\nx=1\n\0junk\nlast=z\n"), true, "z"},
        {"a NUL inside a value, CR LF", bytesOf("[a]\r\nx=1\r\nlost=v\0w\r\nlast=z"), true, "z"},
        {"NULs and no line that reads as a key", bytesOf("[a]\n\0x=1\n; last=z\n\x01=\n"), false, nullptr},
        {"too large", QByteArray("[a]\nx=1\n") + QByteArray(int(kSettingsFileMaxBytes), ' '), false, nullptr},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Map map;
        EXPECT_EQ(isSettingsText(row.text), row.readable);
        EXPECT_EQ(readSettingsText(row.text, map), row.readable);
        if (row.last) {
            EXPECT_EQ(map.value("a/x"), QVariant("1"));
            EXPECT_EQ(map.value("a/last"), QVariant(row.last));
            EXPECT_EQ(map.size(), 2);
        }
    }
}

// Generated maps of every kind of value and awkward keys: Qt reads back
// exactly the map from our text, and we read from Qt's text what Qt reads
// (Qt's own writer does not always give back its map: a list item with a
// NUL byte, say, comes back as a typed value).
class GeneratedMaps {
public:
    explicit GeneratedMaps(unsigned seed) : random_(seed) {}

    Map next()
    {
        Map map;
        const int keys = pick(1, 8);
        for (int i = 0; i < keys; ++i) {
            map.insert(key(), value());
        }
        return map;
    }

private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

    // Characters that each mean something to some part of the text.
    QString text(int maxLength)
    {
        static const QString pool = QStringLiteral(" ;,=\"\\@#[]%()$'?\t\n\r\a\x01\x1f\x7f"
                                                   "abcdefxyzABF0189\u00e9\u00ff\u00a0\u0100\u4e2d\u6587");
        QString out;
        const int length = pick(0, maxLength);
        for (int i = 0; i < length; ++i) {
            const int which = pick(0, pool.size() + 1);
            if (which == pool.size()) {
                out += QChar(0);
            } else if (which == pool.size() + 1) {
                out += QStringLiteral("\U0001F600");
            } else {
                out += pool.at(which);
            }
        }
        return out;
    }

    QString segment()
    {
        static const QString pool = QStringLiteral("ab-_.% =;\"#[]@\u00e4\u4e2d~");
        QString out;
        const int length = pick(1, 6);
        for (int i = 0; i < length; ++i) {
            out += pool.at(pick(0, pool.size() - 1));
        }
        return out;
    }

    QString key()
    {
        QString out = segment();
        for (int depth = pick(0, 2); depth > 0; --depth) {
            out += QLatin1Char('/') + segment();
        }
        return out;
    }

    QByteArray bytes()
    {
        QByteArray out;
        if (pick(0, 3) == 0) {
            for (int i = 0; i < 256; ++i) {
                out += char(i);
            }
            return out;
        }
        for (int i = pick(0, 12); i > 0; --i) {
            out += char(pick(0, 255));
        }
        return out;
    }

    QVariant value()
    {
        switch (pick(0, 11)) {
        case 0: return text(14);
        case 1: return QLatin1Char('@') + text(8);
        case 2: return QStringLiteral("@@") + text(4);
        case 3: { // two items at least: one item alone reads back as a text
            QStringList list;
            for (int i = pick(2, 4); i > 0; --i) {
                const QString mark = pick(0, 4) == 0 ? QStringLiteral("@") : QString();
                list.append(pick(0, 3) == 0 ? QString() : mark + text(6));
            }
            return list;
        }
        case 4: return bytes();
        case 5: return QRect(pick(-50, 50), pick(-50, 50), pick(0, 500), pick(-5, 500));
        case 6:
            return pick(0, 1) ? QVariant(QSize(pick(-1, 900), pick(-1, 900))) : QVariant(QPoint(pick(-9, 9), pick(-9, 9)));
        case 7: {
            const QDateTime at(QDate(pick(1900, 2100), pick(1, 12), pick(1, 28)),
                               QTime(pick(0, 23), pick(0, 59), pick(0, 59), pick(0, 999)), Qt::UTC);
            return pick(0, 1) ? at : at.toOffsetFromUtc(pick(-12, 12) * 1800);
        }
        case 8: return QColor(pick(0, 255), pick(0, 255), pick(0, 255), pick(0, 255));
        case 9: return QVariantMap{{text(4), text(6)}, {QStringLiteral("n"), pick(-5, 5)}};
        case 10: return QVariantList{QRect(1, 2, 3, 4), text(5), QSize(pick(0, 9), 2), bytes()};
        default: return QVariant(float(pick(-1000, 1000)) / 8);
        }
    }

    std::mt19937 random_;
};

TEST_F(IniTextTest, GeneratedMapsReadBackExactlyBothWays)
{
    GeneratedMaps maps(111);
    for (int i = 0; i < 300; ++i) {
        const Map map = maps.next();
        SCOPED_TRACE(i);
        const QByteArray ours = IniText::write(map);
        ASSERT_EQ(differences(map, qtReads(ours)), "") << ours.toStdString();
        ASSERT_EQ(differences(map, IniText::read(ours)), "") << ours.toStdString();
        const QByteArray qts = qtWrites(map);
        ASSERT_EQ(differences(qtReads(qts), IniText::read(qts)), "") << qts.toStdString();
    }
}

// A typed value that cannot be decoded from the bytes it has reads as its
// text, and every other key is kept; no count or length it claims is ever
// allocated (Qt's own reader throws std::bad_alloc on the first row, and
// gives no value for most others: here Qt is not the judge).
TEST_F(IniTextTest, DamagedTypedValuesReadAsTheirText)
{
    const struct {
        const char *name;
        const char *value; // the text after "k="
        QVariant expected; // invalid: the item's text
    } rows[] = {
        {"a list of 2^31 items", "@Variant(\\0\\0\\0\\x9\\x7f\\xff\\xff\\xff)", {}},
        {"a list of texts of 2^31 items", "@Variant(\\0\\0\\0\\xb\\x7f\\xff\\xff\\xff)", {}},
        {"a map of 2^32-16 pairs", "@Variant(\\0\\0\\0\\b\\xff\\xff\\xff\\xf0)", {}},
        {"a hash of a million pairs", "@Variant(\\0\\0\\0\\x1c\\0\\x10\\0\\0\\0\\0\\0\\0)", {}},
        {"a text of 2 GiB", "@Variant(\\0\\0\\0\\n\\x7f\\xff\\xff\\xfe)", {}},
        {"a text of an odd length", "@Variant(\\0\\0\\0\\n\\0\\0\\0\\x1\\0)", {}},
        {"bytes of 2 GiB", "@Variant(\\0\\0\\0\\f\\x7f\\xff\\xff\\xff)", {}},
        {"bits of 4 Gib", "@Variant(\\0\\0\\0\\r\\xff\\xff\\xff\\xfe)", {}},
        {"an URL of 2 GiB", "@Variant(\\0\\0\\0\\x11\\x7f\\xff\\xff\\xff)", {}},
        {"a list whose second item is cut",
         "@Variant(\\0\\0\\0\\t\\0\\0\\0\\x2\\0\\0\\0\\x2\\0\\0\\0\\x1\\0\\0\\0\\x2\\0)", {}},
        {"a type of no name", "@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x5QUuid\\0)", {}},
        {"a type this reader does not know", "@Variant(\\0\\0\\0@\\0\\0\\0\\0)", {}},
        {"a cut number", "@Variant(\\0\\0\\0\\x2\\0\\0)", {}},
        {"no type", "@Variant(xyz)", {}},
        {"nothing", "@Variant()", {}},
        {"a time zone named by 2 GiB",
         "@DateTime(\\0\\0\\0\\x10\\0\\0\\0\\0\\0\\0%\\x8ds\\0\\xa8\\x88\\x8e\\x3\\x7f\\xff\\xff\\xfe)", {}},
        {"a time cut short", "@DateTime(\\0\\0\\0\\x10\\0\\0\\0\\0\\0\\0%\\x8ds)", {}},
        {"a time of an unknown kind",
         "@DateTime(\\0\\0\\0\\x10\\0\\0\\0\\0\\0\\0%\\x8ds\\0\\xa8\\x88\\x8e\\x9)", {}},
        {"a list in a time's place", "@DateTime(\\0\\0\\0\\t\\0\\x7f\\xff\\xff\\xff)", {}},
        {"bytes without their end", "@ByteArray(\\x7f\\xff", {}},
        {"a rectangle whose width passes 32 bits",
         "@Variant(\\0\\0\\0\\x13\\x80\\0\\0\\0\\0\\0\\0\\0\\x7f\\xff\\xff\\xff\\0\\0\\0\\0)", {}},
        {"a rectangle of three numbers", "@Rect(1 2 3)", {}},
        {"a rectangle with two spaces", "@Rect(1  2 3 4)", {}},
        {"a size with a bracket", "@Size(1 2))", {}},
        {"a point without its end", "@Point(1 2", {}},
        {"a text without its end", "@String(abc", {}},
        {"a rectangle of words", "@Rect(a b c d)", QRect(0, 0, 0, 0)},
        {"a size too large", "@Size(99999999999 2)", QSize(0, 2)},
        {"a text with a NUL", "@String(a\\0b)", QString::fromLatin1("a\0b", 3)},
    };
    // Lists within lists deeper than any program stores.
    QByteArray deep;
    for (int i = 0; i < 200; ++i) {
        deep += "\\0\\0\\0\\t\\0\\0\\0\\x1";
    }
    const QByteArray deepText = "@Variant(" + deep + "\\0\\0\\0\\x2\\0\\0\\0\\x1)";
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QByteArray text = QByteArray("a=1\nk=") + row.value + "\nz=2\n";
        Map map;
        ASSERT_TRUE(readSettingsText(text, map));
        EXPECT_EQ(map.value("a"), QVariant("1"));
        EXPECT_EQ(map.value("z"), QVariant("2"));
        EXPECT_EQ(map.size(), 3);
        const QVariant asText = IniText::read(QByteArray("k=") + row.value).value("k");
        ASSERT_EQ(asText.userType(), row.expected.isValid() ? row.expected.userType() : int(QMetaType::QString));
        if (row.expected.isValid()) {
            EXPECT_EQ(map.value("k"), row.expected);
        } else {
            const QString kept = map.value("k").toString();
            EXPECT_TRUE(kept.startsWith(QLatin1Char('@'))) << kept.toStdString();
            // The text is kept as it is: written again, it reads back the same.
            EXPECT_EQ(IniText::read(IniText::write(map)), map);
        }
    }
    SCOPED_TRACE("deep lists");
    const Map deepMap = IniText::read("a=1\nk=" + deepText + "\nz=2\n");
    EXPECT_EQ(deepMap.value("k").userType(), int(QMetaType::QString));
    EXPECT_EQ(deepMap.value("z"), QVariant("2"));
}

// Every streamed value of the types a settings text holds passes the check
// that guards the decoding, and reads back as it was written.
TEST_F(IniTextTest, StreamedValuesOfEveryKnownTypeReadBack)
{
    const QDateTime at(QDate(2026, 1, 2), QTime(3, 4, 5, 6), Qt::UTC);
    const QVariant values[] = {
        QVariant(QChar(0x4e2d)), QVariant(QDate(2026, 1, 2)), QVariant(QTime(3, 4, 5, 6)),
        QVariant(at), QVariant(at.toOffsetFromUtc(-3600)), QVariant(at.toTimeZone(QTimeZone("Europe/Berlin"))),
        QVariant(at.toTimeZone(QTimeZone(5400))), QVariant(QDateTime()), QVariant(QUrl("https://x.invalid/a?b")),
        QVariant(QBitArray(13, true)), QVariant(QLineF(1, 2, 3, 4.5)), QVariant(QLine(1, 2, 3, 4)),
        QVariant(QPointF(1.5, 2)), QVariant(QRectF(1, 2, 3, 4.5)), QVariant(QSizeF(1.5, 2)),
        QVariant::fromValue<short>(-5), QVariant::fromValue<ushort>(5), QVariant::fromValue<uchar>(5),
        QVariant::fromValue<signed char>(-5), QVariant::fromValue<long>(-5), QVariant::fromValue<ulong>(5),
        QVariant(QVariantHash{{"a", 1}, {"b", QStringList{"x", "y"}}}),
        QVariant(QVariantList{QVariantList{QVariantMap{{"m", QRect(1, 2, 3, 4)}}}}),
        QVariant(QColor(Qt::transparent)), QVariant(1.25f),
    };
    for (const QVariant &value : values) {
        SCOPED_TRACE(value.typeName());
        const Map map{{"k", value}};
        EXPECT_EQ(differences(map, IniText::read(IniText::write(map))), "") << IniText::write(map).toStdString();
        EXPECT_EQ(differences(map, IniText::read(qtWrites(map))), "") << qtWrites(map).toStdString();
    }
}

// Random texts (not maps): headings, names with "%" and escapes, quotes,
// escapes, comments, blanks, lists and typed values, every kind of line end
// and a byte-order mark, read by Qt and by us key for key. Left out are only
// what we read otherwise on purpose: NUL bytes (a NUL tail ends our text),
// streamed values that cannot be decoded, a doubled byte-order mark, "[]"
// headings and empty keys.
class GeneratedTexts {
public:
    explicit GeneratedTexts(unsigned seed) : random_(seed) {}

    QByteArray next()
    {
        QByteArray out;
        if (pick(0, 5) == 0) {
            out += "\xEF\xBB\xBF";
        }
        for (int lines = pick(1, 10); lines > 0; --lines) {
            switch (pick(0, 9)) {
            case 0:
            case 1: out += blanks() + "[" + from(" %\t\v\fa]", 0, 2) + name() + from(" \t\v\f]\\\"", 0, 2) + "]"; break;
            case 2: out += blanks() + ";" + from("ab =\"\\;", 0, 6); break;
            case 3: out += from(" \t\v", 0, 2) + from("ab\"\\[", 0, 4); break;
            default: out += blanks() + name() + from(" \t\v", 0, 2) + "=" + value(); break;
            }
            if (pick(0, 6) == 0) {
                out += blanks() + ";" + from("c\" \\", 0, 4);
            }
            static const char *const ends[] = {"\n", "\r\n", "\r", "\n\r", "\\\n", "\\\r\n", "\\\n\r", "\n\n"};
            out += ends[pick(0, 7)];
        }
        return out;
    }

private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

    QByteArray from(const char *pool, int least, int most)
    {
        const int size = int(std::strlen(pool));
        QByteArray out;
        for (int i = pick(least, most); i > 0; --i) {
            out += pool[pick(0, size - 1)];
        }
        return out;
    }

    QByteArray blanks() { return from(" \t", 0, 2); }

    // A name of one letter at least, with "%" forms, blanks and backslashes.
    QByteArray name()
    {
        static const char *const percents[] = {"%41", "%U00e9", "%+1", "%-1", "% 4", "%0x41", "%U0x41", "% d",
                                               "%4", "%U12", "%zz", "%", "%2F", "%U+041", "%\v4", "%4\f"};
        QByteArray out = from("abXY", 1, 1);
        for (int parts = pick(0, 3); parts > 0; --parts) {
            switch (pick(0, 3)) {
            case 0: out += percents[pick(0, 15)]; break;
            case 1: out += from(" \t\\-.\xE4", 1, 2); break;
            default: out += from("abcdef019xU", 1, 3); break;
            }
        }
        return out + from("b", 0, 1);
    }

    QByteArray value()
    {
        static const char *const typed[] = {"@Rect(1 2 3 4)", "@Size(1 2)", "@Point(1 -2)", "@@x", "@Invalid()",
                                            "@ByteArray(a\\x41)", "@String(s,t)", "@Rect(1 2)", "@", "@Size(a b)"};
        QByteArray out;
        for (int parts = pick(0, 5); parts > 0; --parts) {
            switch (pick(0, 7)) {
            case 0: out += typed[pick(0, 9)]; break;
            case 1: out += "\"" + from("a ,;=\\", 0, 4) + from("\"", 0, 1); break;
            case 2: out += "\\" + from("abfnrtvx\"'?\\0179eq ,", 1, 1) + from("0123456789abcdef", 0, 5); break;
            case 3: out += from(" \t", 1, 3); break;
            case 4: out += ","; break;
            case 5: out += pick(0, 1) ? "\xEF\xBB\xBF" : ","; break; // a byte-order mark where a run may start
            default: out += from("ab9=@()\xC3\xA4\xE4", 1, 4); break;
            }
        }
        return out;
    }

    std::mt19937 random_;
};

// True when a key holds an empty name: the key itself, or a part of it
// between slashes (what an empty heading or key gives).
bool holdsEmptyName(const Map &map)
{
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const QString &key = it.key();
        if (key.isEmpty() || key.startsWith(QLatin1Char('/')) || key.endsWith(QLatin1Char('/')) ||
            key.contains(QLatin1String("//"))) {
            return true;
        }
    }
    return false;
}

TEST_F(IniTextTest, GeneratedTextsReadAsQtReadsThem)
{
    GeneratedTexts texts(117117);
    int compared = 0;
    for (int i = 0; i < 4000; ++i) {
        const QByteArray text = texts.next();
        const Map qt = qtReads(text);
        const Map ours = IniText::read(text);
        if (holdsEmptyName(qt) || holdsEmptyName(ours)) {
            continue;
        }
        ++compared;
        ASSERT_EQ(differences(qt, ours), "")
            << i << ": " << text.toHex(' ').toStdString() << "\n" << text.toStdString();
    }
    EXPECT_GT(compared, 3000);
}

// The value text of the line "name=..." of a written text (null when none).
QByteArray valueLine(const QByteArray &text, const QByteArray &name)
{
    for (const QByteArray &line : text.split('\n')) {
        if (line.startsWith(name + "=")) {
            return line.mid(name.size() + 1);
        }
    }
    return QByteArray();
}

QByteArray encodedValue(const QVariant &value)
{
    QByteArray out;
    ini::encodeValue(value, out);
    return out;
}

// A streamed date and time in a time zone of the given id, as an item of a
// settings text (what Qt's writer makes, with any id).
QByteArray zonedDateTime(const QString &id, bool ownOffsetZone = false)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_15);
    stream << quint32(QMetaType::QDateTime) << qint8(0) << qint64(2461043) << quint32(11045006) << qint8(3);
    if (ownOffsetZone) {
        stream << QStringLiteral("OffsetFromUtc") << id << qint32(5400) << id << id << qint32(0) << QString();
    } else {
        stream << id;
    }
    const QString item = QStringLiteral("@DateTime(") + QString::fromLatin1(bytes.constData(), bytes.size()) +
                         QLatin1Char(')');
    QByteArray out;
    ini::encodeText(reinterpret_cast<const char16_t *>(item.utf16()), std::size_t(item.size()), out);
    return out;
}

// Every kind of value Qt's own writer puts into a settings text: the store
// reads it as that type when it can write it back as itself, as its text
// otherwise; written back unchanged it keeps Qt's bytes (so Qt reads what it
// wrote), and written anew it reads back as a value written the same way.
TEST_F(IniTextTest, EveryValueQtWritesReadsAsItselfOrAsItsText)
{
    const QDateTime at(QDate(2026, 1, 2), QTime(3, 4, 5, 6), Qt::UTC);
    const struct {
        const char *name;
        QVariant value;
        int readsAs; // the type the store reads; QString: the item's text
    } rows[] = {
        {"local time", QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::LocalTime), QMetaType::QDateTime},
        {"UTC", at, QMetaType::QDateTime},
        {"an offset from UTC", at.toOffsetFromUtc(-3600), QMetaType::QDateTime},
        {"a zone the database lists", at.toTimeZone(QTimeZone("Europe/Berlin")), QMetaType::QDateTime},
        {"an offset zone", at.toTimeZone(QTimeZone(5400)), QMetaType::QDateTime},
        {"a zone of its own, named otherwise",
         at.toTimeZone(QTimeZone("Custom/Zone", 7200, "Custom", "CST", QLocale::AnyCountry, "mine")),
         QMetaType::QString},
        {"no date and time", QDateTime(), QMetaType::QDateTime},
        {"a date", QDate(2026, 1, 2), QMetaType::QDate},
        {"a time", QTime(3, 4, 5, 6), QMetaType::QTime},
        {"a colour", QColor(10, 20, 30, 40), QMetaType::QColor},
        {"an HSV colour", QColor::fromHsv(100, 50, 25), QMetaType::QColor},
        {"no colour", QColor(), QMetaType::QColor},
        {"a link", QUrl("https://x.invalid/a?b#c"), QMetaType::QUrl},
        {"bits", QBitArray(13, true), QMetaType::QBitArray},
        {"a rectangle of reals", QRectF(1.5, 2, 3, 4), QMetaType::QRectF},
        {"a line", QLineF(1, 2, 3, 4.5), QMetaType::QLineF},
        {"a map", QVariantMap{{"a", 1}, {"b", QStringList{"x", "y"}}}, QMetaType::QVariantMap},
        {"a hash", QVariantHash{{"k", 2.5}}, QMetaType::QVariantHash},
        {"a list of kinds", QVariantList{1, "two", QRect(1, 2, 3, 4)}, QMetaType::QVariantList},
        {"a float", 1.25f, QMetaType::Float},
        {"a long", QVariant::fromValue<long>(-5), QMetaType::Long},
        {"a char", QVariant::fromValue<char>('c'), QMetaType::Char},
        {"a UUID (named by its type's name)", QUuid("{12345678-1234-1234-1234-123456789abc}"), QMetaType::QString},
        {"a locale", QLocale("de_DE"), QMetaType::QString},
        {"a font", QFont("DejaVu Sans", 11), QMetaType::QString},
        {"a region", QRegion(1, 2, 3, 4), QMetaType::QString},
        {"an easing curve", QEasingCurve(QEasingCurve::InOutQuad), QMetaType::QString},
        {"an image", QImage(2, 2, QImage::Format_RGB32), QMetaType::QString},
        {"a key sequence (Qt writes its text)", QKeySequence("Ctrl+Shift+S"), QMetaType::QString},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QByteArray qts = qtWrites({{"t/k", row.value}});
        Map map;
        IniSource source;
        ASSERT_TRUE(readSettingsText(qts, map, &source)) << qts.toStdString();
        const QVariant read = map.value("t/k");
        EXPECT_EQ(read.userType(), row.readsAs) << qts.toStdString();

        const QByteArray back = writeSettingsText(map, &source);
        EXPECT_EQ(valueLine(back, "k"), valueLine(qts, "k")) << back.toStdString();
        EXPECT_EQ(differences(qtReads(qts), qtReads(back)), "") << back.toStdString();

        const QByteArray anew = writeSettingsText(map);
        Map again;
        ASSERT_TRUE(readSettingsText(anew, again));
        EXPECT_EQ(encodedValue(again.value("t/k")), encodedValue(read)) << anew.toStdString();
    }
}

// A date and time in a time zone: taken when the zone database lists the
// zone (or, for an offset zone, the id is Qt's name of an offset), read as
// its text otherwise. Qt could not write back a zone
// the database lacks (it ends the program), and looks an id up as a file.
TEST_F(IniTextTest, ADateTimeInAZoneTheDatabaseLacksReadsAsItsText)
{
    const struct {
        const char *name;
        QByteArray item;
        bool typed;
    } rows[] = {
        {"a zone the database lists", zonedDateTime("Europe/Berlin"), true},
        {"a zone no database lists", zonedDateTime("Nowhere/Zone"), false},
        {"a zone named by a path", zonedDateTime("../../../../dev/zero"), false},
        {"a zone of no name", zonedDateTime(""), false},
        {"an offset zone", zonedDateTime("UTC+01:30", true), true},
        {"an offset zone named by a path", zonedDateTime("../../../../dev/zero", true), false},
        {"an offset zone of another name", zonedDateTime("Mine", true), false},
    };
    ASSERT_TRUE(QTimeZone::isTimeZoneIdAvailable("Europe/Berlin")) << "the zone database is not installed";
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QByteArray text = "a=1\nk=" + row.item + "\nz=2\n";
        Map map;
        IniSource source;
        ASSERT_TRUE(readSettingsText(text, map, &source));
        EXPECT_EQ(map.size(), 3);
        const QVariant value = map.value("k");
        EXPECT_EQ(value.userType(), row.typed ? int(QMetaType::QDateTime) : int(QMetaType::QString));
        // Written back unchanged: the item's very bytes; written anew: the
        // same value once more. Neither ends the program.
        EXPECT_EQ(valueLine(writeSettingsText(map, &source), "k"), row.item);
        Map again;
        ASSERT_TRUE(readSettingsText(writeSettingsText(map), again));
        EXPECT_EQ(encodedValue(again.value("k")), encodedValue(value));
    }
}

// The file a start crashed on: a date and time that Qt's writer made where
// the zone "Nowhere/Zone" was known. The store reads it as its text and
// writes it back as it stood, the keys around it unchanged.
TEST_F(IniTextTest, TheUnknownZoneFileReadsAndWritesBack)
{
    const QByteArray text = "a=1\nk=@DateTime(\\x0\\x0\\x0\\x10\\x0\\x0\\x0\\x0\\x0\\x0%\\x8b\\x15\\x1\\x87\\xd8\\x80"
                            "\\x3\\x0\\x0\\x0\\x18\\x0N\\x0o\\x0w\\x0h\\x0\\x65\\x0r\\x0\\x65\\x0/\\x0Z\\x0o"
                            "\\x0n\\x0\\x65)\nz=2\n";
    ASSERT_EQ(text.size(), 150);
    Map map;
    IniSource source;
    ASSERT_TRUE(readSettingsText(text, map, &source));
    EXPECT_EQ(map.value("k").userType(), int(QMetaType::QString));
    EXPECT_EQ(writeSettingsText(map, &source), text);
    map.insert("a", 5);
    EXPECT_EQ(writeSettingsText(map, &source), QByteArray(text).replace("a=1", "a=5"));
}

// A value the program read and did not change keeps the text it was read
// from, whatever form it had; a value it set is encoded anew; bytes that
// cannot stand as a value of a line of their own are encoded anew too.
TEST_F(IniTextTest, AValueTheProgramDidNotChangeKeepsItsText)
{
    const QByteArray text = "[s]\nquoted = \"a b\" \nescaped=\\x41\\102\nint=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)\n"
                            "commented=x ; note\nlist=a,\"b\", c\nrect=@Rect(1 2 3 4)\nrunning=a\\\nb\n"
                            "latin=\xe4\nempty=\nset=old\n";
    Map map;
    IniSource source;
    ASSERT_TRUE(readSettingsText(text, map, &source));
    map.insert("s/set", "new");
    const QByteArray back = writeSettingsText(map, &source);
    EXPECT_EQ(valueLine(back, "quoted"), " \"a b\" ");
    EXPECT_EQ(valueLine(back, "escaped"), "\\x41\\102");
    EXPECT_EQ(valueLine(back, "int"), "@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)");
    EXPECT_EQ(valueLine(back, "commented"), "x ");
    EXPECT_EQ(valueLine(back, "list"), "a,\"b\", c");
    EXPECT_EQ(valueLine(back, "rect"), "@Rect(1 2 3 4)");
    EXPECT_EQ(valueLine(back, "running"), "ab");  // a line carried on: encoded anew
    EXPECT_EQ(valueLine(back, "latin"), "\\xe4"); // past ASCII: encoded anew
    EXPECT_EQ(valueLine(back, "empty"), "");
    EXPECT_EQ(valueLine(back, "set"), "new");
    Map again;
    ASSERT_TRUE(readSettingsText(back, again));
    map.insert("s/set", "new");
    EXPECT_EQ(differences(map, again), "") << back.toStdString();
    // The same value set again, of the same type, counts as unchanged; a
    // number set where a text was read does not.
    map.insert("s/rect", QRect(1, 2, 3, 4));
    map.insert("s/escaped", 5);
    const QByteArray set = writeSettingsText(map, &source);
    EXPECT_EQ(valueLine(set, "rect"), "@Rect(1 2 3 4)");
    EXPECT_EQ(valueLine(set, "escaped"), "5");
}

// Names that no setter of Qt's makes but a text can hold ("[s]" and
// "a%2F=x" is the key "s/a/"): written, they read back under the same name.
TEST_F(IniTextTest, NamesEndingInASlashReadBack)
{
    const Map map{{"s/a/", "x"}, {"s/b//c", "y"}, {"/top", "z"}, {"s/", "w"}};
    const QByteArray text = IniText::write(map);
    EXPECT_EQ(differences(map, IniText::read(text)), "") << text.toStdString();
    Map own;
    ASSERT_TRUE(readSettingsText(text, own));
    EXPECT_EQ(differences(map, own), "") << text.toStdString();
}

} // namespace

namespace {

// A hash whose keys share a bucket writes them in the order they were put in,
// so read back it may write the same entries in another order: it still reads
// as the hash it is, whatever the process's hash seed (many small hashes make
// keys of one bucket certain).
TEST_F(IniTextTest, AHashReadsBackWhateverTheOrderOfItsEntries)
{
    for (int n = 2; n < 40; ++n) {
        QVariantHash hash;
        for (int k = 0; k < n; ++k) {
            hash.insert(QStringLiteral("key%1").arg(k), k);
        }
        SCOPED_TRACE(n);
        const Map map{{"k", QVariant(hash)}};
        EXPECT_EQ(differences(map, IniText::read(IniText::write(map))), "");
        EXPECT_EQ(differences(map, IniText::read(qtWrites(map))), "");
    }
}

} // namespace
