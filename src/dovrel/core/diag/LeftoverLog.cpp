/*
 * Turns the verdict on one leftover entry into at most one line of the app log; a removal carries
 * the caller's reason, the other fates the verdict's own.
 */
#include "dovrel/core/diag/LeftoverLog.h"

#include "dovrel/core/diag/DiagLog.h"

#include <QFile>

void logLeftover(const char *area, const std::string &path, const platform::LeftoverVerdict &verdict,
                 const QString &removedWhy, bool tellHeld)
{
    const QString head = QStringLiteral("[%1] ").arg(QLatin1String(area));
    const QString where = QFile::decodeName(path.c_str());
    const QString why = QString::fromStdString(verdict.why);
    switch (verdict.fate) {
    case platform::LeftoverFate::Removed:
        // Both values go in through one arg call, so a "%2" inside the path is not taken for a
        // placeholder.
        diagLog(DiagCategory::App, head + QStringLiteral("removed %1: %2").arg(where, removedWhy));
        break;
    case platform::LeftoverFate::LeftAlone:
        diagLog(DiagCategory::App, head + QStringLiteral("left alone %1: %2").arg(where, why));
        break;
    case platform::LeftoverFate::Held:
        if (tellHeld) {
            diagLog(DiagCategory::App, head + QStringLiteral("kept %1: %2").arg(where, why));
        }
        break;
    case platform::LeftoverFate::Ours:
    case platform::LeftoverFate::Missing:
        break;
    }
}
