#pragma once
// The copy of a data move, built unseen and then given its names. Both the
// data folder and the chosen folder are opened once and used through their
// descriptors from then on: the walk looks every entry up in the folder it
// has open, never follows a link, and never enters the chosen folder or the
// copy being built (a folder is recognised by device and inode, however it
// was reached), so a link, a bind mount or a folder swapped meanwhile can
// never make the data folder copy into itself.
#include "platform/Error.h"
#include "platform/fs/HiddenCopy.h"
#include "platform/fs/PlaceNesting.h"
#include "platform/fs/UniqueFd.h"

#include <QString>

#include <atomic>
#include <cstdint>

// A move's copy as another thread follows and stops it: `cancel` set asks the
// copy to stop at its next piece (it fails with kCancelled, nothing recorded);
// the byte counts say how far it is (`total` is known once the copy has
// looked at what it will copy).
struct DataMoveControl {
    std::atomic<bool> cancel{false};
    std::atomic<std::uint64_t> doneBytes{0};
    std::atomic<std::uint64_t> totalBytes{0};
};

// Why a data move was refused or failed: what the box and the log say.
struct DataMoveFailure {
    QString folder;  // the folder concerned: the chosen one (as the user wrote it)
    QString leadsTo; // where the chosen folder leads, when that differs from how it is written
    QString item;    // the entry of the data folder being copied or moved, relative ("" for none)
    platform::Error error = platform::kOk; // why the failing call failed (kOk when none failed)
    bool nested = false; // the chosen folder is the data folder, lies in it or holds it
};

class DataStage {
public:
    DataStage() = default;
    DataStage(const DataStage &) = delete;
    DataStage &operator=(const DataStage &) = delete;

    // Follows and stops the copy through `control` (may be null; kept, not owned).
    void setControl(DataMoveControl *control) { control_ = control; }

    // Opens the data folder `source` and the existing folder `target`. False
    // when either cannot be opened, or (`failure.nested`) when the target is
    // the source, lies in it or holds it, judged on the folders opened.
    bool open(const QString &source, const QString &target, DataMoveFailure &failure);

    // Makes the hidden staging folder in the target (noted in the copies
    // journal, so a cut-off copy is swept at the next start) and copies into
    // it what of the source the target lacks or has in another form (same
    // size and at least as new counts as current). With `skipList` the
    // top-level names of isMoveSkippedName stay behind. Links, ".lnk"
    // shortcuts, pipes, sockets, devices and hidden copies are never copied.
    // A file where a folder must go in the target, or a folder where a file
    // must, fails. Stops at the first failure.
    bool stage(bool skipList, DataMoveFailure &failure);

    // Moves what the staging folder holds into the target: a folder the
    // target lacks goes whole, one it has is merged, a file takes its name
    // (replacing what was there). Across a mount inside the target it is
    // copied instead. Stops at the first failure.
    bool merge(DataMoveFailure &failure);

    // Removes the staging folder and what is left in it.
    void discard();

private:
    // Copies what of `sourceDir` the folder `compareDir` (-1: none) lacks or
    // has in another form into `outDir`, under the same names.
    bool stageTree(int sourceDir, int compareDir, int outDir, const QString &relative, bool skipNames,
                   DataMoveFailure &failure);
    bool mergeTree(int stageDir, int targetDir, const QString &relative, DataMoveFailure &failure);
    // True when the folder open at `fd` is one the walk must never enter.
    bool isOwnTarget(int fd) const;
    // The bytes of the files stageTree would copy from `sourceDir`.
    std::uint64_t bytesToStage(int sourceDir, int compareDir, bool skipNames, int depth) const;
    bool cancelled() const { return control_ && control_->cancel.load(); }

    platform::UniqueFd source_;
    platform::UniqueFd target_;
    platform::UniqueFd stage_;
    platform::PlaceId sourceId_;
    platform::PlaceId targetId_;
    platform::PlaceId stageId_;
    platform::HiddenFolder hidden_;
    QString targetPath_;
    DataMoveControl *control_ = nullptr;
};
