#pragma once
// Moving the data root: copy now, record the old root, finish at the next start.
#include <QString>

class QFileInfo;

// Result codes of changeDataRoot.
enum DataRootChange : unsigned {
    kDataRootMoved = 0,
    kDataRootEmpty = 1,
    kDataRootNotAbsolute = 2,
    kDataRootSame = 3,
    kDataRootNested = 4,
    kDataRootNotWritable = 5,
    kDataRootCopyFailed = 6,
    kDataRootRegistryFailed = 7,
};

// Copies the current root to `newRoot`, records Root and PendingFrom and
// switches the cached root. `errorText` (may be null) is cleared first and
// names the failing item for kDataRootCopyFailed and the folder for
// kDataRootNotWritable. The copy is built in a hidden folder inside
// `newRoot` (HiddenFolder::createStaging, noted in the copies journal) and
// takes its names only once the move is recorded: a failed move, or one cut
// off before it was recorded, leaves `newRoot` as it was (the next start's
// sweep removes a cut-off copy), and one cut off after is finished by the
// next start from the old root (completePendingDataMove).
unsigned changeDataRoot(const QString &newRoot, QString *errorText);

// Finishes a move recorded in PendingFrom: copies what changed since, cleans
// the old root and forgets PendingFrom. A PendingFrom naming the root in
// effect is forgotten. Called once at start-up.
void completePendingDataMove();

// The folder exists or was created, and a file can be written into it.
bool probeWritableDir(const QString &folder);

// Copies `source` into `target` (created), newer or differing files only.
// With `skipList` the top-level names of isMoveSkippedName stay behind.
// Symbolic links and ".lnk" shortcuts are never copied. Stops at the first failure.
bool copyDataTree(const QString &source, const QString &target, bool skipList, QString *errorText);

// Copies unless the target already has the same size and is as new; the copy
// keeps the source's modification time.
bool copyFileIfNewer(const QFileInfo &source, const QString &target, QString *errorText);

// Top-level names a move leaves behind.
bool isMoveSkippedName(const QString &fileName);

// Removes from the old root what the move carried over: known entries whose
// copy is in the new root, the leftover "config-dir.txt" file, diagnostics
// files and ".migrated_*" markers. Unknown files stay. Nothing is removed when
// the old root is the filesystem root or the home folder, or nested with the new root.
void cleanupOldDataRoot(const QString &oldRoot, const QString &newRoot);

// Moves the screen saver's WebRoot (HKCU\Software\VXGlimra) along with the root.
void rebaseSaverWebRoot(const QString &oldRoot, const QString &newRoot);
