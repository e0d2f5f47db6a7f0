/*
 * Decides from the name alone whether a file is a diagnostics file. Fixed prefixes are tried first
 * on the lower-cased name; otherwise rotation suffixes are peeled off and the remaining stem is
 * checked for a diag marker.
 */
#include "dovrel/core/diag/DiagnosticFileNames.h"

namespace storage_stats {

namespace {

// Drops one trailing ".old" or "." + digits; false when there is none.
bool stripRotationSuffix(QString &name)
{
    if (name.endsWith(QLatin1String(".old"))) {
        name.chop(4);
        return true;
    }
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // A bare trailing dot is no suffix: the digit loop below would run zero times and accept it.
    if (dot < 0 || dot == name.size() - 1) {
        return false;
    }
    for (int i = dot + 1; i < name.size(); ++i) {
        if (!name.at(i).isDigit() || name.at(i).unicode() > 127) {
            return false;
        }
    }
    name.truncate(dot);
    return true;
}

} // namespace

bool isDiagnosticFile(const QString &fileName)
{
    QString name = fileName.toLower();
    if (name.startsWith(QLatin1String("startup")) &&
        (name.endsWith(QLatin1String(".log")) || name.endsWith(QLatin1String(".dmp")))) {
        return true;
    }
    if (name.startsWith(QLatin1String("settings_diag_")) || name.startsWith(QLatin1String("dlgtest_"))) {
        return true;
    }
    // Suffixes may be stacked: "app-diag.log.2.old" loses ".old", then ".2", and leaves
    // "app-diag.log".
    while (stripRotationSuffix(name)) {
    }
    if (!name.endsWith(QLatin1String(".log")) && !name.endsWith(QLatin1String(".dmp"))) {
        return false;
    }
    const QString stem = name.left(name.lastIndexOf(QLatin1Char('.')));
    return stem.endsWith(QLatin1String("-diag")) || stem.endsWith(QLatin1String("_diag")) ||
           stem.contains(QLatin1String("-diag.")) || stem.contains(QLatin1String("_diag."));
}

} // namespace storage_stats
