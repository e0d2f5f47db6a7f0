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

} // namespace

std::unique_ptr<IBoxManager> makeLoggingBoxManager()
{
    return std::make_unique<LoggingBoxManager>();
}
