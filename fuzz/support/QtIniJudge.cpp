/*
 * Uses Qt's INI reader and writer through short-lived files, so their results can be set against
 * another implementation's. qtIniReads() turns text into a map and qtIniWrites() turns a map into
 * text; both need a path not used before in the process and remove their file afterwards.
 * qtJudgesIniText() tells beforehand whether Qt's reading of a text may serve as the measure.
 * generatedSettings() draws a map from fuzz bytes, which can be handed to qtIniWrites().
 */
#include "QtIniJudge.h"

#include "ByteSource.h"
#include "FuzzSupport.h"

#include <QDateTime>
#include <QFile>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <algorithm>
#include <string>

namespace dvfuzz {

// What Qt's INI code reads from the text: a file of a new name each time, as
// Qt keeps what it read of a path.
QSettings::SettingsMap qtIniReads(const QByteArray &text, QStringList *unfetched)
{
    static int files = 0;
    const std::string path = dvfuzz::privatePath("qt/" + std::to_string(++files) + ".ini");
    QSettings::SettingsMap map;
    if (!dvfuzz::writeFile(path, text.toStdString())) {
        return map;
    }
    {
        // The inner block ends the QSettings object before its file is removed, so nothing is left
        // to write the file back.
        QSettings ini(QString::fromStdString(path), QSettings::IniFormat);
        for (const QString &key : ini.allKeys()) {
            if (key.startsWith(QLatin1Char('/')) || key.endsWith(QLatin1Char('/')) ||
                key.contains(QLatin1String("//"))) {
                // Looking such a key up could give another key's value, so it is only reported,
                // never put in the map.
                if (unfetched) {
                    unfetched->append(key);
                }
                continue;
            }
            map.insert(key, ini.value(key));
        }
    }
    QFile::remove(QString::fromStdString(path));
    return map;
}

namespace {

bool isHeadingOrKeyByte(char c)
{
    return c == '\\' || c == '/' || c == '%';
}

} // namespace

bool qtJudgesIniText(const QByteArray &text, bool writtenTypedValues)
{
    // The search starts at 1 because a byte-order mark at the very start is allowed.
    if (text.contains('\0') || text.indexOf("\xEF\xBB\xBF", 1) >= 0 || (!writtenTypedValues && text.contains('@'))) {
        return false;
    }
    for (QByteArray line : text.split('\n')) {
        // Either line-end byte ends a line here; "\r\n" just adds an empty part, which is skipped.
        for (QByteArray part : line.split('\r')) {
            part = part.trimmed();
            if (part.isEmpty() || part.startsWith(';') || part.startsWith('#')) {
                continue;
            }
            if (part.startsWith('[')) {
                // The whole heading line is checked, so a "/" after the closing bracket also rules
                // the text out.
                if (part == "[]" || std::any_of(part.cbegin(), part.cend(), isHeadingOrKeyByte)) {
                    return false;
                }
                continue;
            }
            const int eq = part.indexOf('=');
            // A line without "=" is all key. Only the key is checked: "a=b/c" passes, "a/b=c" does
            // not.
            const QByteArray key = eq < 0 ? part : part.left(eq).trimmed();
            if (eq == 0 || key.isEmpty() || std::any_of(key.cbegin(), key.cend(), isHeadingOrKeyByte)) {
                return false;
            }
        }
    }
    return true;
}

namespace {

QString generatedText(ByteSource &bytes)
{
    QString text = QString::fromStdString(bytes.utf8Text(16, true));
    // One draw in four, and also each draw after the bytes run out: the text is then "@" alone.
    if (bytes.below(4) == 0) {
        text.prepend(QLatin1Char('@')); // Qt writes it as "@@..."
    }
    return text;
}

QVariant generatedValue(ByteSource &bytes, int depth)
{
    // Inside a list only the first ten cases are open, so dates and further lists occur at the top
    // level only and the recursion stops after one step.
    switch (bytes.below(depth > 0 ? 10 : 12)) {
    case 0:
    case 1:
    case 2:
        return generatedText(bytes);
    case 3: {
        QStringList list;
        for (unsigned i = bytes.below(4); i > 0; --i) {
            list << generatedText(bytes);
        }
        return list;
    }
    case 4:
        return int(bytes.u32());
    case 5:
        return bytes.flag();
    case 6: {
        const std::string raw = bytes.bytes(12);
        return QByteArray(raw.data(), int(raw.size()));
    }
    case 7:
        // Places run from -10000 to 10000, widths and heights from 0 to 4999.
        return QRect(int(bytes.u32() % 20001) - 10000, int(bytes.u32() % 20001) - 10000, int(bytes.below(5000)),
                     int(bytes.below(5000)));
    case 8:
        return bytes.flag() ? QVariant(QSize(int(bytes.below(5000)), int(bytes.below(5000))))
                            : QVariant(QPoint(int(bytes.u32() % 20001) - 10000, int(bytes.u32() % 20001) - 10000));
    case 9:
        // The divisor is 1 to 1000, never zero.
        return double(int(bytes.u32())) / double(1 + bytes.below(1000));
    case 10:
        return QDateTime::fromSecsSinceEpoch(std::int64_t(bytes.u32()), Qt::UTC);
    default: {
        QVariantList list;
        for (unsigned i = bytes.below(4); i > 0; --i) {
            list << generatedValue(bytes, depth + 1);
        }
        return list;
    }
    }
}

} // namespace

QSettings::SettingsMap generatedSettings(ByteSource &bytes, const QStringList &groups, const QStringList &names)
{
    QSettings::SettingsMap map;
    // At most seven entries; a key drawn twice keeps its last value, so the map may hold fewer.
    // `groups` must not be empty, as one is picked for each entry.
    for (unsigned i = bytes.below(8); i > 0; --i) {
        const QString group = groups.at(int(bytes.below(unsigned(groups.size()))));
        // With three names the draw is 0 to 6: 0 to 2 take a given name, 3 to 6 a free text.
        // Without names it is always a free text.
        const unsigned named = bytes.below(unsigned(names.size()) * 2 + 1);
        QString name = named < unsigned(names.size()) ? names.at(int(named)) : QString::fromStdString(bytes.utf8Text(10));
        name.remove(QLatin1Char('/')).remove(QLatin1Char('\\'));
        // Blanks are trimmed for this test only; a name with blanks around it keeps them.
        if (name.trimmed().isEmpty()) {
            name = QStringLiteral("key") + QString::number(i);
        }
        map.insert(group.isEmpty() ? name : group + QLatin1Char('/') + name, generatedValue(bytes, 0));
    }
    return map;
}

QByteArray qtIniWrites(const QSettings::SettingsMap &map)
{
    static int files = 0;
    // The "written-" prefix keeps these files apart from those of qtIniReads(), which has its own
    // counter in the same folder.
    const std::string path = dvfuzz::privatePath("qt/written-" + std::to_string(++files) + ".ini");
    QByteArray text;
    {
        QSettings ini(QString::fromStdString(path), QSettings::IniFormat);
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            ini.setValue(it.key(), it.value());
        }
        ini.sync();
    }
    std::string written;
    // When the file cannot be read back, the result is an empty text.
    if (dvfuzz::readFileText(path, written)) {
        text = QByteArray::fromStdString(written);
    }
    QFile::remove(QString::fromStdString(path));
    return text;
}

} // namespace dvfuzz
