// The desktop program's settings file "dvconfig.dat": the whole text as the
// settings store reads it, judged by Qt's own QSettings::IniFormat. What the
// reader promises: it reads from a text what Qt reads (outside the few
// differences IniText.h declares, which the input is checked for first), and
// what the store writes, back or anew, Qt and the store read back as the map
// it was written from, each value the program did not change with the very
// text it was read from. Any of these that does not hold ends the run.
// The same promises hold for a text Qt's own writer makes of a map the fuzz
// bytes make (every kind of value, escapes, "@" texts, keys of any
// characters), which the reader never refuses and reads as Qt does.
#include "ByteSource.h"
#include "FuzzSupport.h"
#include "QtIniJudge.h"

#include "dovrel/core/data/IniText.h"
#include "dovrel/core/data/IniValue.h"
#include "dovrel/core/data/SettingsFileFormat.h"


#include <QDebug>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace settings_text_target {

namespace {

using Map = QSettings::SettingsMap;

QByteArray encoded(const QVariant &value)
{
    QByteArray out;
    ini::encodeValue(value, out);
    return out;
}

[[noreturn]] void fail(const char *what, const QString &key, const QByteArray &text)
{
    std::fprintf(stderr, "settings_text: %s: key %s\n--- written ---\n%s\n", what, key.toUtf8().constData(),
                 text.constData());
    std::abort();
}

// The text read back holds the same keys, each written the same way.
void expectSameMap(const Map &expected, const Map &actual, const QByteArray &text)
{
    if (expected.size() != actual.size()) {
        fail("another count of keys", QString::number(actual.size()), text);
    }
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const auto found = actual.constFind(it.key());
        if (found == actual.cend()) {
            fail("a key is lost", it.key(), text);
        }
        if (encoded(*found) != encoded(*it)) {
            fail("a value reads back as another value", it.key(), text);
        }
    }
}

// What Qt reads of one item of a list our writer wrote (ini::encodeValue):
// a number, a switch or a key sequence is written as its text, a text (a NUL
// in it escaped, an "@" at its start doubled) reads as that text, and a list
// or a typed value is written in its "@" form and reads as itself.
QVariant itemAsQtReadsIt(const QVariant &item)
{
    switch (item.userType()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Bool:
    case QMetaType::QKeySequence:
        return item.toString();
    default:
        return item;
    }
}

// What Qt reads back of a value our writer wrote. A number as its text. A
// list of texts of no item as no value ("@Invalid()"), of one item as that
// text, and of more as a QStringList. A list of values of no item as no
// value, of one item as itself ("@Variant(...)"), and of more item by item:
// a QStringList when every item reads as a text, else (an item in its "@"
// form) a QVariantList, which is what Qt's reader makes of a list with an
// "@" item.
QVariant asQtReadsIt(const QVariant &value)
{
    if (value.userType() == QMetaType::QStringList) {
        const QStringList texts = value.toStringList();
        return texts.isEmpty() ? QVariant() : texts.size() == 1 ? QVariant(texts.front()) : value;
    }
    if (value.userType() != QMetaType::QVariantList) {
        return itemAsQtReadsIt(value);
    }
    const QVariantList items = value.toList();
    if (items.size() < 2) {
        return items.isEmpty() ? QVariant() : value;
    }
    QVariantList read;
    QStringList texts;
    for (const QVariant &item : items) {
        read.append(itemAsQtReadsIt(item));
        if (read.back().userType() == QMetaType::QString) {
            texts.append(read.back().toString());
        }
    }
    return texts.size() == read.size() ? QVariant(texts) : QVariant(read);
}

// The same keys with values of the same type and value (QVariant's own ==
// would take the text "1" for the number 1, and a one-item list for its text).
// `expected` is what Qt read, or with `ourWriting` the map our writer wrote,
// whose values are judged as Qt reads them back (asQtReadsIt).
void expectSameValues(const char *what, const Map &expected, const Map &actual, const QByteArray &text,
                      bool ourWriting)
{
    if (expected.size() != actual.size()) {
        fail(what, QStringLiteral("another count of keys"), text);
    }
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const auto found = actual.constFind(it.key());
        const QVariant want = ourWriting ? asQtReadsIt(*it) : *it;
        // (Values Qt cannot compare, such as an invalid URL, compare by their text.)
        if (found == actual.cend() || found->userType() != want.userType() ||
            (*found != want && encoded(*found) != encoded(want))) {
            QString expectedText;
            QString actualText;
            QDebug(&expectedText) << want;
            if (found != actual.cend()) {
                QDebug(&actualText) << *found;
            }
            fail(what, it.key() + QStringLiteral("\n  expected ") + expectedText + QStringLiteral("\n  read ") + actualText,
                 text);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    dvfuzz::ensureCoreApplication();
    return 0;
}

namespace {

// The promises on one text; `qtWrote` for a text of Qt's writer, which Qt
// reads as it meant whatever it holds, and which is never refused.
void judgeText(const QByteArray &text, bool qtWrote)
{
    const Map asQt = IniText::read(text, IniText::GeneralGroup::AsQt);
    if (qtWrote || dvfuzz::qtJudgesIniText(text)) {
        // A key Qt lists but looks up under another name (below a heading of
        // no name, "[" or "[ ]") has no value of Qt's to judge by: that key
        // alone is left out on both sides, every other key is judged.
        QStringList unfetched;
        Map judged = dvfuzz::qtIniReads(text, &unfetched);
        Map ours = asQt;
        for (const QString &key : unfetched) {
            // (Under the name as listed, and as value() takes it.)
            for (const QString &name : {key, key.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'))}) {
                judged.remove(name);
                ours.remove(name);
            }
        }
        expectSameValues("Qt reads the text otherwise", judged, ours, text, false);
    }
    holdsQtGeneralHeading(text);
    Map map;
    IniSource source;
    if (!readSettingsText(text, map, &source)) {
        if (qtWrote) {
            fail("a text Qt wrote is refused", QString(), text);
        }
        return;
    }

    // Written back with nothing changed: the same map, and every value that
    // kept its text keeps it once more.
    const QByteArray written = writeSettingsText(map, &source);
    Map again;
    IniSource againSource;
    if (!readSettingsText(written, again, &againSource)) {
        fail("the text written back is refused", QString(), written);
    }
    expectSameMap(map, again, written);
    if (dvfuzz::qtJudgesIniText(written)) {
        // (A typed value kept as the text it was read from, which no writer
        // makes, is one Qt may not decode: the written-back text is then no
        // text for Qt to judge; the text written anew below always is.)
        expectSameValues("Qt reads the text written back otherwise", map, dvfuzz::qtIniReads(written), written, true);
    }
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const QByteArray asRead = source.textOf(it.key(), it.value());
        if (asRead.isNull()) {
            continue; // bytes that cannot stand on a line of ours (a line carried on, UTF-8): encoded anew
        }
        const QVariant &back = again.value(it.key());
        if (back.userType() != it->userType()) {
            fail("a value reads back as another type", it.key(), written);
        }
        if (againSource.textOf(it.key(), back) != asRead) {
            fail("a value the program did not change lost its text", it.key(), written);
        }
    }

    // Every value set anew: written, read back and written the same way.
    const QByteArray fresh = writeSettingsText(map);
    Map third;
    if (!readSettingsText(fresh, third)) {
        fail("the text written anew is refused", QString(), fresh);
    }
    expectSameMap(map, third, fresh);
    if (dvfuzz::qtJudgesIniText(fresh, true)) {
        expectSameValues("Qt reads the text written anew otherwise", map, dvfuzz::qtIniReads(fresh), fresh, true);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    judgeText(QByteArray(reinterpret_cast<const char *>(data), int(size)), false);
    dvfuzz::ByteSource bytes(data, size);
    const QStringList groups = {QString(), QStringLiteral("update"), QStringLiteral("settings"),
                                QStringLiteral("a b"), QStringLiteral("中文"), QStringLiteral("x%y;z")};
    judgeText(dvfuzz::qtIniWrites(dvfuzz::generatedSettings(bytes, groups)), true);
    return 0;
}

} // namespace settings_text_target
