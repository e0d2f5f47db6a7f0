#include "dovrel/core/data/StoreFlush.h"

#include "dovrel/core/desktop/BoxManager.h"
#include "dovrel/core/data/DataConfig.h"
#include "dovrel/core/desktop/DesktopLayer.h"
#include "dovrel/core/desktop/NoteManager.h"
#include "dovrel/core/diag/StartupTrace.h"
#include "dovrel/core/screens/WindowPlaceBook.h"
#include "dovrel/core/startup/UserNotices.h"
#include "dovrel/core/desktop/TodoManager.h"
#include "platform/Clock.h"

namespace {

constexpr qint64 kFlushGuardMs = 3000;

qint64 monotonicTick()
{
    return platform::monotonicMs();
}

FlushClock g_flushClock = &monotonicTick;
bool g_flushedBefore = false;
qint64 g_lastFlushTick = 0;

} // namespace

bool flushAllOnSessionEnd(const char *reason)
{
    // Nobody is there to click a box: failures from here on are logged. Also
    // when this flush follows another closely (the quit after a logout's
    // request to save), as that one's session end might have been cancelled.
    beginSessionEndNotices();
    const qint64 now = g_flushClock();
    if (g_flushedBefore && now - g_lastFlushTick < kFlushGuardMs) {
        return false;
    }
    g_flushedBefore = true;
    g_lastFlushTick = now;

    dataConfig()->Save();
    if (IDesktopWindow *desk = desktopWindow()) {
        if (IBoxManager *boxes = desk->boxManager()) {
            boxes->saveBoxContent(false, true);
            boxes->saveBoxPositions(false, true);
        }
        desk->SaveDesktopLayout(false, true);
        desk->SaveWidgetsLayout(true);
        flushWindowPlaces();
        if (ITodoManager *todos = desk->todoManager()) {
            todos->SaveAll();
        }
        if (INoteManager *notes = desk->noteManager()) {
            notes->saveAll();
        }
    }
    tracePhase(reason);
    return true;
}

bool flushOnCommitDataRequest(int graceMs)
{
    const bool saved = flushAllOnSessionEnd("session-end: commit-data");
    beginCancellableSessionEndNotices(graceMs);
    return saved;
}

void setFlushClockForTest(FlushClock clock)
{
    g_flushClock = clock ? clock : &monotonicTick;
    g_flushedBefore = false;
    g_lastFlushTick = 0;
}
