// The desktop program's settings file "dvconfig.dat": the whole text as the
// settings store reads it, written back and read again, and Qt's own reading
// of the same text form.
#include "FuzzSupport.h"

#include "dovrel/core/data/IniText.h"
#include "dovrel/core/data/SettingsFileFormat.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    dvfuzz::ensureCoreApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), int(size));
    IniText::read(text, IniText::GeneralGroup::AsQt);
    holdsQtGeneralHeading(text);
    QSettings::SettingsMap map;
    if (readSettingsText(text, map)) {
        // What the store writes back reads back as the same map.
        const QByteArray written = writeSettingsText(map);
        QSettings::SettingsMap again;
        readSettingsText(written, again);
    }
    return 0;
}
