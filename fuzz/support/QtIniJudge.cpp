#include "QtIniJudge.h"

#include "FuzzSupport.h"

#include <QFile>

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
        QSettings ini(QString::fromStdString(path), QSettings::IniFormat);
        for (const QString &key : ini.allKeys()) {
            if (key.startsWith(QLatin1Char('/')) || key.endsWith(QLatin1Char('/')) ||
                key.contains(QLatin1String("//"))) {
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
    if (text.contains('\0') || text.indexOf("\xEF\xBB\xBF", 1) >= 0 || (!writtenTypedValues && text.contains('@'))) {
        return false;
    }
    for (QByteArray line : text.split('\n')) {
        for (QByteArray part : line.split('\r')) {
            part = part.trimmed();
            if (part.isEmpty() || part.startsWith(';') || part.startsWith('#')) {
                continue;
            }
            if (part.startsWith('[')) {
                if (part == "[]" || std::any_of(part.cbegin(), part.cend(), isHeadingOrKeyByte)) {
                    return false;
                }
                continue;
            }
            const int eq = part.indexOf('=');
            const QByteArray key = eq < 0 ? part : part.left(eq).trimmed();
            if (eq == 0 || key.isEmpty() || std::any_of(key.cbegin(), key.cend(), isHeadingOrKeyByte)) {
                return false;
            }
        }
    }
    return true;
}

} // namespace dvfuzz
