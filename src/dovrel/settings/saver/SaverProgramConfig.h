#pragma once
// The screen-saver program's own settings (Software\VXGlimra), as the
// settings centre reads and writes them.
#include <QString>

namespace dovrel {

struct SaverProgramConfig {
    QString webRoot;
    QString startPage = QStringLiteral("index.html");
    QString presetId;
    bool keepDisplayOn = true;
    int mouseThreshold = 10;
    int startGraceMs = 500;

    static SaverProgramConfig read();
    // Stores all six values; nothing is clamped.
    void write() const;
};

} // namespace dovrel
