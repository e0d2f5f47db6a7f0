/*
 * Gives a desktop window its note manager; a missing factory or one that returns null leads to the
 * logging one, so the result is never null.
 */
#include "dovrel/core/seams/NotesSeam.h"

#include "dovrel/core/seams/SeamLog.h"

namespace {

NoteManagerFactory g_noteFactory = nullptr;

class LoggingNoteManager : public INoteManager {
public:
    void saveAll() override { logSeamCall(QStringLiteral("DVNoteManager::saveAll")); }
    void reopenNote(const std::string &id) override
    {
        logSeamCall(QStringLiteral("DVNoteManager::reopenNote %1").arg(QString::fromStdString(id)));
    }
};

} // namespace

std::unique_ptr<INoteManager> makeLoggingNoteManager()
{
    return std::make_unique<LoggingNoteManager>();
}

void setNoteManagerFactory(NoteManagerFactory factory)
{
    g_noteFactory = factory;
}

std::unique_ptr<INoteManager> createNoteManager(QObject *owner)
{
    if (g_noteFactory) {
        if (INoteManager *manager = g_noteFactory(owner)) {
            // Ownership starts here: the factory must hand over an object made with new and not
            // delete it itself.
            return std::unique_ptr<INoteManager>(manager);
        }
    }
    return makeLoggingNoteManager();
}
