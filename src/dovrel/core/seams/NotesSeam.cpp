#include "dovrel/core/seams/NotesSeam.h"

#include "dovrel/core/seams/SeamLog.h"

#include <QPoint>

void INoteManager::newNote(const QPoint &at)
{
    logSeamCall(QStringLiteral("DVNoteManager::newNote %1,%2").arg(at.x()).arg(at.y()));
}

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
