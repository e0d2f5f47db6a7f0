/*
 * Picks the box manager for a desktop window: the installed factory's, or one that only logs its
 * calls.
 */
#include "dovrel/core/seams/BoxesSeam.h"

#include "dovrel/core/seams/SeamLog.h"

namespace {

class LoggingBoxManager : public IBoxManager {
public:
    void saveBoxContent(bool queued, bool force) override
    {
        logSeamCall(QStringLiteral("DVBoxWinManager::saveBoxContent queued=%1 force=%2").arg(queued).arg(force));
    }
    void saveBoxPositions(bool queued, bool force) override
    {
        logSeamCall(QStringLiteral("DVBoxWinManager::saveBoxPositions queued=%1 force=%2").arg(queued).arg(force));
    }
};

BoxManagerFactory g_boxManagerFactory = nullptr;

} // namespace

std::unique_ptr<IBoxManager> makeLoggingBoxManager()
{
    return std::make_unique<LoggingBoxManager>();
}

void setBoxManagerFactory(BoxManagerFactory factory)
{
    g_boxManagerFactory = factory;
}

std::unique_ptr<IBoxManager> makeBoxManager(QWidget *hub)
{
    // The factory's result goes out as it is, even when null; the logging manager steps in only
    // when no factory is set.
    return g_boxManagerFactory ? g_boxManagerFactory(hub) : makeLoggingBoxManager();
}
