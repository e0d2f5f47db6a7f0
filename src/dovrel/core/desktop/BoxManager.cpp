/*
 * Fallback bodies, so that an implementation without boxes overrides just the two save calls.
 */
#include "dovrel/core/desktop/BoxManager.h"

std::vector<std::string> IBoxManager::boxIds()
{
    return {};
}

int IBoxManager::addFilesToBox(const std::string &, const QStringList &)
{
    return 0;
}
