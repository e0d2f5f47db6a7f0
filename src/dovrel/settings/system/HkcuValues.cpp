/*
 * Reads and writes single values in the current user's hive, converting Qt strings for the
 * registry layer and back. The number reader tries a true 32-bit value first and falls back on the
 * string reader, so a number stored as text is found too. Reads signal absence by an empty string
 * or false, while the writes drop their status.
 */
#include "dovrel/settings/system/HkcuValues.h"

#include "platform/process/EnvironmentStrings.h"
#include "platform/registry/Registry.h"

namespace dovrel {

QString readHkcuString(const QString &subKey, const QString &name)
{
    platform::RegValue value;
    if (platform::Registry::getValue(platform::Hive::CurrentUser, subKey.toStdString(), name.toStdString(), value) !=
        platform::kOk) {
        return QString();
    }
    std::string text;
    if (value.type == platform::RegType::Sz) {
        text = value.text;
    } else if (value.type == platform::RegType::ExpandSz) {
        text = platform::expandEnvironmentStrings(value.text);
    } else {
        return QString();
    }
    const std::size_t nul = text.find('\0');
    if (nul != std::string::npos) {
        text.resize(nul);
    }
    return QString::fromStdString(text);
}

bool readHkcuDword(const QString &subKey, const QString &name, int &out)
{
    std::uint32_t number = 0;
    if (platform::Registry::getDword(platform::Hive::CurrentUser, subKey.toStdString(), name.toStdString(), number) ==
        platform::kOk) {
        // The bit pattern is kept: 0xFFFFFFFF arrives as -1, the reverse of the cast in
        // writeSaverDword.
        out = static_cast<int>(number);
        return true;
    }
    const QString text = readHkcuString(subKey, name).trimmed();
    if (text.isEmpty()) {
        return false;
    }
    bool ok = false;
    // Text must fit a signed int, so "2147483648" is refused although the same number stored as a
    // DWORD is accepted.
    const int parsed = text.toInt(&ok, 10);
    if (!ok) {
        return false;
    }
    out = parsed;
    return true;
}

void writeHkcuString(const QString &subKey, const QString &name, const QString &text)
{
    platform::Registry::setString(platform::Hive::CurrentUser, subKey.toStdString(), name.toStdString(),
                                  text.toStdString());
}

void writeSaverDword(const QString &name, int value)
{
    platform::Registry::setDword(platform::Hive::CurrentUser, "Software\\VXGlimra", name.toStdString(),
                                 static_cast<std::uint32_t>(value));
}

} // namespace dovrel
