#pragma once
// Moving the data root: copy now, record the old root, finish at the next start.
#include "dovrel/core/data/DataStage.h"

#include <QString>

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
    kDataRootCancelled = 8, // the copy was stopped (Cancel, or the program ending): nothing moved
};

// Whether `newRoot` may become the data root at all: kDataRootEmpty,
// kDataRootNotAbsolute, kDataRootSame or kDataRootNested (decided on where
// the paths lead: links resolved, folders compared by device and inode), else
// kDataRootMoved. `failure` (may be null) tells the folder and, for a link,
// where it leads. A refusal is written to the diagnostics log.
unsigned checkDataRootChoice(const QString &newRoot, DataMoveFailure *failure);
// The same against the data root `current` (any thread).
unsigned checkDataRootChoice(const QString &newRoot, const QString &current, DataMoveFailure *failure);

// Copies the current root to `newRoot`, records Root and PendingFrom and
// switches the cached root. Checks the choice again first
// (checkDataRootChoice), and the copy checks it on the folders it opens
// (DataStage): a chosen folder that is, or became, a link into the data
// folder is refused with kDataRootNested and nothing is copied into it.
// `errorText` (may be null) is cleared first and names the folder and the
// reason for kDataRootNotWritable and kDataRootCopyFailed; `failure` (may be
// null) holds the same in parts, for the box that tells the user. Every
// refusal and failure is written to the diagnostics log. The copy is built
// in a hidden folder inside `newRoot` (noted in the copies journal) and takes
// its names only once the move is recorded: a failed move, or one cut off
// before it was recorded, leaves `newRoot` as it was (the next start's sweep
// removes a cut-off copy), and one cut off after is finished by the next
// start from the old root (completePendingDataMove).
unsigned changeDataRoot(const QString &newRoot, QString *errorText, DataMoveFailure *failure = nullptr);

// The part of changeDataRoot that copies and records, for a thread other
// than the GUI thread: everything but switching the cached root, from the
// data root `current` (what dataRoot() says, read on the GUI thread before).
// `control` (may be null) follows the copy and stops it: a stop before the
// move is recorded discards the copy and gives kDataRootCancelled, with the
// chosen folder as it was. On kDataRootMoved the caller calls
// adoptMovedDataRoot on the GUI thread.
unsigned moveDataRootFiles(const QString &current, const QString &newRoot, QString *errorText,
                           DataMoveFailure *failure, DataMoveControl *control);

// After moveDataRootFiles moved the data from `oldRoot` to `newRoot`: the
// cached root becomes the new one and the screen saver's web root follows.
// GUI thread.
void adoptMovedDataRoot(const QString &oldRoot, const QString &newRoot);

// A short English account of a refusal or failure, for the log.
QString dataMoveReasonForLog(unsigned code, const DataMoveFailure &failure);

// Finishes a move recorded in PendingFrom: copies what changed since (as a
// move stages its copy), cleans the old root and forgets PendingFrom. A
// PendingFrom naming the root in effect, or a folder nested with it however
// the paths lead, is forgotten without a copy. Called once at start-up.
void completePendingDataMove();

// The folder exists or was created, and a file can be written into it.
bool probeWritableDir(const QString &folder);

// Top-level names a move leaves behind.
bool isMoveSkippedName(const QString &fileName);

// Removes from the old root what the move carried over: known entries whose
// copy is in the new root, the leftover "config-dir.txt" file, diagnostics
// files and ".migrated_*" markers. Unknown files stay. Nothing is removed when
// the old root is the filesystem root or the home folder, or nested with the
// new root (however the paths lead).
void cleanupOldDataRoot(const QString &oldRoot, const QString &newRoot);

// Moves the screen saver's WebRoot (HKCU\Software\VXGlimra) along with the root.
void rebaseSaverWebRoot(const QString &oldRoot, const QString &newRoot);
