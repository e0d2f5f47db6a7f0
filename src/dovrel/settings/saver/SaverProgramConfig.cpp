/*
 * Loads and stores the screen-saver program's settings as values under one key of the current
 * user. read() starts from the struct's defaults and replaces a field only when the stored value
 * is usable; write() stores all fields.
 */
#include "dovrel/settings/saver/SaverProgramConfig.h"

#include "dovrel/settings/system/HkcuValues.h"

namespace dovrel {

namespace {

const QString kSaverKey = QStringLiteral("Software\\VXGlimra");

} // namespace

SaverProgramConfig SaverProgramConfig::read()
{
    SaverProgramConfig c;
    c.webRoot = readHkcuString(kSaverKey, QStringLiteral("WebRoot"));
    const QString page = readHkcuString(kSaverKey, QStringLiteral("StartPage"));
    if (!page.isEmpty()) {
        c.startPage = page;
    }
    c.presetId = readHkcuString(kSaverKey, QStringLiteral("PresetId"));
    int number = 0;
    if (readHkcuDword(kSaverKey, QStringLiteral("KeepDisplayOn"), number)) {
        c.keepDisplayOn = number != 0;
    }
    // Smaller values keep the default: a stored 1 reads as 10.
    if (readHkcuDword(kSaverKey, QStringLiteral("MouseThreshold"), number) && number >= 2) {
        c.mouseThreshold = number;
    }
    // 0 is a valid grace time; a negative one keeps 500.
    if (readHkcuDword(kSaverKey, QStringLiteral("StartGraceMs"), number) && number >= 0) {
        c.startGraceMs = number;
    }
    return c;
}

void SaverProgramConfig::write() const
{
    writeHkcuString(kSaverKey, QStringLiteral("WebRoot"), webRoot);
    // An empty page is stored as the default name, never as an empty text.
    writeHkcuString(kSaverKey, QStringLiteral("StartPage"), startPage.isEmpty() ? QStringLiteral("index.html") : startPage);
    writeHkcuString(kSaverKey, QStringLiteral("PresetId"), presetId);
    writeSaverDword(QStringLiteral("KeepDisplayOn"), keepDisplayOn ? 1 : 0);
    writeSaverDword(QStringLiteral("MouseThreshold"), mouseThreshold);
    writeSaverDword(QStringLiteral("StartGraceMs"), startGraceMs);
}

} // namespace dovrel
