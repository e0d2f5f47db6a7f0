#include "dovrel/core/seams/NotesSeam.h"

#include "dovrel/core/seams/SeamLog.h"

namespace {

class LoggingNoteManager : public INoteManager {
public:
    void saveAll() override { logSeamCall(QStringLiteral("DVNoteManager::saveAll")); }
};

} // namespace

std::unique_ptr<INoteManager> makeLoggingNoteManager()
{
    return std::make_unique<LoggingNoteManager>();
}
