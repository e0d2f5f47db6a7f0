#include "dovrel/core/SeamLog.h"

#include "dovrel/core/DiagLog.h"

void logSeamCall(const QString &text)
{
    diagLog(DiagCategory::App, QStringLiteral("[seam] ") + text);
}
