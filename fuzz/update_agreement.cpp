// The settings file as both programs read it: every key of its "update"
// section (the updater's own keys, and every one the desktop sees there)
// read by the desktop's settings store and by the updater, which reads the
// file without Qt. They must agree, beyond what IniText.h declares: a
// streamed value (@Variant, @DateTime) and @ByteArray bytes past ASCII have
// no text for the updater. A key where they disagree ends the run. As both
// programs read the file's lines, names and escapes through one syntax
// (shared/ini), Qt's own QSettings::IniFormat judges them both where it
// reads the text as they mean to: each key of the section Qt reads has the
// desktop's value and the updater's text. Qt's writer makes a file of keys
// and values the fuzz bytes make ("@" texts, escapes, lists, typed values):
// both read it as Qt does.
#include "ByteSource.h"
#include "FuzzSupport.h"
#include "QtIniJudge.h"

#include "dovrel/core/data/IniText.h"
#include "dovrel/core/data/SettingsFileFormat.h"
#include "shared/ini/IniProfile.h"
#include "shared/ini/IniSyntax.h"

#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace update_agreement_target {

namespace {

using Map = QSettings::SettingsMap;

const char *const kKeys[] = {"update/channel", "update/cid", "update/skipped-version", "update/auto-check",
                             "update/server", "update/last-check", "update/a b", "update/%"};

[[noreturn]] void fail(const char *what, const QString &key, const QString &desk, const std::string &updater)
{
    std::fprintf(stderr, "update_agreement: %s: key %s\n  desktop: %s\n  updater: %s\n", what,
                 key.toUtf8().constData(), desk.toUtf8().toHex().constData(),
                 QByteArray::fromStdString(updater).toHex().constData());
    std::abort();
}

// The items of a value's text, as the settings text's syntax cuts them.
class Items : public ini::ItemSink {
public:
    void text(const char *begin, const char *end) override
    {
        // The desktop drops a byte-order mark that starts a run of a UTF-8 text.
        if (end - begin >= 3 && QByteArray::fromRawData(begin, 3) == "\xEF\xBB\xBF") {
            begin += 3;
        }
        item_.append(QString::fromLatin1(begin, int(end - begin)));
    }
    void unit(char16_t u) override { item_.append(QChar(ushort(u))); }
    void endItem() override
    {
        items.append(item_);
        item_.clear();
    }
    QStringList items;

private:
    QString item_;
};

// True when the desktop read the value from a streamed item or from bytes:
// the updater takes no text from those.
bool streamedOrBytes(const QByteArray &bytes)
{
    Items items;
    if (ini::decodeItems(bytes.constData(), bytes.constData() + bytes.size(), items) || items.items.size() != 1) {
        return false;
    }
    const QString &item = items.items.front();
    const ini::Typed kind =
        ini::typedForm(reinterpret_cast<const char16_t *>(item.utf16()), std::size_t(item.size())).kind;
    return kind == ini::Typed::Variant || kind == ini::Typed::DateTime || kind == ini::Typed::ByteArray;
}

// The text as UTF-16 with every lone surrogate as U+FFFD (how the updater's
// UTF-8 holds it).
QString withoutLoneSurrogates(const QString &text)
{
    QString out = text;
    for (int i = 0; i < out.size(); ++i) {
        const QChar c = out.at(i);
        if (c.isHighSurrogate() && i + 1 < out.size() && out.at(i + 1).isLowSurrogate()) {
            ++i;
        } else if (c.isSurrogate()) {
            out[i] = QChar(QChar::ReplacementCharacter);
        }
    }
    return out;
}

bool hasSurrogate(const QString &text)
{
    for (const QChar c : text) {
        if (c.isSurrogate()) {
            return true;
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    dvfuzz::ensureCoreApplication();
    return 0;
}

namespace {

// Both readers on one text; `qtWrote` for a text of Qt's writer, which Qt
// judges whatever it holds.
void judgeText(const QByteArray &text, bool qtWrote)
{
    const std::string bytes = text.toStdString();
    Map desk;
    IniSource source;
    if (!readSettingsText(text, desk, &source)) {
        desk.clear(); // the desktop reads nothing of it
    }
    QStringList keys;
    for (const char *key : kKeys) {
        keys.append(QString::fromLatin1(key));
    }
    for (auto it = desk.cbegin(); it != desk.cend(); ++it) {
        if (it.key().startsWith(QLatin1String("update/")) && !hasSurrogate(it.key())) {
            keys.append(it.key());
        }
    }
    if (qtWrote || dvfuzz::qtJudgesIniText(text)) {
        const Map qt = dvfuzz::qtIniReads(text);
        for (auto it = qt.cbegin(); it != qt.cend(); ++it) {
            if (!it.key().startsWith(QLatin1String("update/"))) {
                continue;
            }
            const auto at = desk.constFind(it.key());
            const QString qtText = it->userType() == QMetaType::QString ? it->toString() : QString();
            if (at == desk.cend() || at->userType() != it->userType() || *at != *it) {
                fail("the desktop reads a key otherwise than Qt", it.key(), qtText,
                     at == desk.cend() ? std::string() : at->toString().toStdString());
            }
            std::string value;
            if (it->userType() == QMetaType::QString &&
                (ini::findText(bytes, it.key().toStdString(), value) != ini::Lookup::Text ||
                 value != withoutLoneSurrogates(qtText).toUtf8().toStdString())) {
                fail("the updater reads a key otherwise than Qt", it.key(), qtText, value);
            }
        }
    }
    for (const QString &key : keys) {
        std::string value;
        const ini::Lookup found = ini::findText(bytes, key.toStdString(), value);
        const auto at = desk.constFind(key);
        if (at == desk.cend()) {
            if (found != ini::Lookup::Missing) {
                fail("the updater reads a key the desktop has not", key, QString(), value);
            }
            continue;
        }
        const QString deskText = at->toString();
        switch (found) {
        case ini::Lookup::Missing: fail("the updater misses a key the desktop reads", key, deskText, std::string());
        case ini::Lookup::NoText:
            if (!streamedOrBytes(source.bytesOf(key))) {
                fail("the updater takes no text from a value the desktop reads as text", key, deskText,
                     std::string());
            }
            break;
        case ini::Lookup::Text:
            if (withoutLoneSurrogates(deskText).toUtf8() != QByteArray::fromStdString(value)) {
                fail("the two read another text", key, deskText, value);
            }
            break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    judgeText(QByteArray(reinterpret_cast<const char *>(data), int(size)), false);
    dvfuzz::ByteSource bytes(data, size);
    const QStringList names = {QStringLiteral("channel"), QStringLiteral("cid"), QStringLiteral("skipped-version"),
                               QStringLiteral("server")};
    judgeText(dvfuzz::qtIniWrites(dvfuzz::generatedSettings(
                  bytes, {QStringLiteral("update"), QStringLiteral("update"), QString(), QStringLiteral("desk")}, names)),
              true);
    return 0;
}

} // namespace update_agreement_target
