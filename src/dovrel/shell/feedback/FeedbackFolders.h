#pragma once
// The feedback queue's folders, held by descriptor: "<base>/feedback" and
// its "pending" and "sending" folders. Each is used only when it is a real
// folder of this user's (never a link, never another user's), so a report
// holding the user's contact and text is never written, moved or read
// through a folder someone else planted, and nothing another user put in
// front of the user is sent in the user's name. A folder of the user's that
// group or others may write is made private first, and so is the folder that
// holds "feedback" (the data folder) when others may rename its entries (no
// sticky bit): one of another user's is refused then. Moves between them, and
// the files a run writes and reads, are made by descriptor, so what was
// examined is what is used for as long as the object lives.
#include "platform/fs/OwnLeftover.h"

#include <QString>
#include <QStringList>

class FeedbackFolders {
public:
    enum Which { Top, Pending, Sending };

    // `base`: the folder that holds "feedback" (taken as it is).
    explicit FeedbackFolders(const QString &base);
    ~FeedbackFolders();
    FeedbackFolders(const FeedbackFolders &) = delete;
    FeedbackFolders &operator=(const FeedbackFolders &) = delete;

    // Opens `which` (and the top folder on the way), creating what is
    // missing when `create`. False when it is missing, or refused: why()
    // then names the folder and what was found there.
    bool open(Which which, bool create);
    QString why() const { return why_; }
    QString path(Which which) const;

    // Moves the report `name` from one of the open folders to the open
    // folder `to` of `dest` (this object or another), replacing an entry of
    // that name there (a link is replaced, never followed). False, with
    // why() set, when it could not be moved; the report is then where it was.
    bool move(const QString &name, Which from, Which to) { return move(name, from, *this, to); }
    bool move(const QString &name, Which from, const FeedbackFolders &dest, Which to);

    // The open folder's descriptor (-1 when not open), and the path under which
    // a program that was handed that descriptor (GuardedRun::keepOpenInRun)
    // finds `name` in it: "/proc/self/fd/<descriptor>/<name>".
    int descriptor(Which which) const { return fds_[which]; }
    QString handedOverPath(Which which, const QString &name) const;

    // Writes `bytes` as the file `name` of the open folder, owner only, whole
    // or not at all (a temporary renamed over it by descriptor). The
    // temporary is noted in the copies journal before it is made and once
    // made (HiddenCopy.h): what a cut leaves, and the file it became, a later
    // start removes only while it is still that very file (removeLeftover).
    bool writeOwnFile(Which which, const QString &name, const QByteArray &bytes) const;
    // Reads the regular file `name` of this user's in the open folder (at
    // most `maxBytes`); false when it is not there or not such a file.
    bool readOwnFile(Which which, const QString &name, QByteArray &out, qint64 maxBytes) const;

    // The names of the regular files of this user's in the open folder
    // `which` that match `pattern` (a wildcard), sorted; none when the
    // folder is not open.
    QStringList ownFiles(Which which, const QString &pattern) const;

    // Removes the regular file `name` of this user's from the open folder.
    bool removeOwnFile(Which which, const QString &name) const;

    // Removes `name` from the open folder only when the copies journal says
    // an earlier run of the program wrote it (writeOwnFile), still that very
    // file, and nobody holds it (removeOwnLeftoverAt); the verdict says
    // what came of it and why.
    platform::LeftoverVerdict removeLeftover(Which which, const QString &name) const;

private:
    // Opens the folder that holds "feedback", made private first when others
    // may rename its entries; false (why() set) when it is not the user's.
    bool openBase(int &fd);

    QString base_;
    int fds_[3] = {-1, -1, -1};
    QString why_;
    mutable quint64 writeCounter_ = 0;
};
