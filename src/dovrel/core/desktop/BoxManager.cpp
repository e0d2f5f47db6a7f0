#include "dovrel/core/desktop/BoxManager.h"

#include "dovrel/core/seams/SeamLog.h"

std::vector<std::string> IBoxManager::boxIds()
{
    logSeamCall(QStringLiteral("IBoxManager::boxIds"));
    return {};
}

int IBoxManager::addFilesToBox(const std::string &boxId, const QStringList &paths)
{
    logSeamCall(QStringLiteral("IBoxManager::addFilesToBox %1 files=%2").arg(QString::fromStdString(boxId)).arg(paths.size()));
    return 0;
}
