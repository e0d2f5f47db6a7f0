#include "dovrel/core/seams/SeamLog.h"

#include "dovrel/core/diag/DiagLog.h"

void logSeamCall(const QString &text)
{
    diagLog(DiagCategory::App, QStringLiteral("[seam] ") + text);
}
